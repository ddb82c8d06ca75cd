#pragma once
// The saved fields of every machine record, in saved order: one list per
// record drives writing, reading and comparing a saved state. The core knows
// nothing of the byte format; a state library walks these lists with a
// visitor:
//
//   visit_saved_fields(record, [](auto&&... fields) { ... });
//
// The visitor gets the fields one after another in wire order, as references
// into the record (const for a const record). A field whose saved form is not
// its member's plain type comes wrapped in one of the adaptors below. The
// enumerations tell their number of saved variants through
// `saved_variant_count`. Containers with an interface of their own (the GP0
// FIFO ring, the MDEC queues, the SPU transfer FIFO, the sample rings, the
// wireframe journal) are handed over as they are.
//
// `saved_valid` refuses values a loaded record cannot act on safely; the
// state reader treats a refused record as a payload it cannot read.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "psx-gte-core/gte.hpp"

namespace corvane {

namespace saved {

// A bool byte kept in an integer member.
template <class T>
struct AsBool {
    T& value;
};
// A value saved with the width `Wire` but kept in a member of another
// integer type; reading narrows it to the member's type.
template <class Wire, class T>
struct As {
    T& value;
};
// An enumeration of `N` fieldless variants kept in an integer member.
template <std::uint32_t N, class T>
struct AsEnum {
    T& value;
};
// A block of exactly `size` bytes on the heap, saved as a byte string.
template <class T>
struct ByteBlock {
    T* data;
    std::size_t size;
};
// A fixed array of `size` 16-bit words on the heap, each saved as a varint.
template <class T>
struct WordArray {
    T* data;
    std::size_t size;
};
// Sound RAM: `halfwords` little-endian 16-bit words held as bytes, each
// saved as a varint.
template <class T>
struct HalfwordBytes {
    T* data;
    std::size_t halfwords;
};

template <class T>
AsBool<T> as_bool(T& v) {
    return {v};
}
template <class Wire, class T>
As<Wire, T> as(T& v) {
    return {v};
}
template <std::uint32_t N, class T>
AsEnum<N, T> as_enum(T& v) {
    return {v};
}
template <class T>
ByteBlock<T> byte_block(T* data, std::size_t size) {
    return {data, size};
}
template <class T>
WordArray<T> word_array(T* data, std::size_t size) {
    return {data, size};
}
template <class T>
HalfwordBytes<T> halfword_bytes(T* data, std::size_t halfwords) {
    return {data, halfwords};
}

}  // namespace saved

// ---- Enumerations -----------------------------------------------------------

constexpr std::uint32_t saved_variant_count(DriveState) { return 5; }
constexpr std::uint32_t saved_variant_count(PadMode) { return 3; }
constexpr std::uint32_t saved_variant_count(PortTarget) { return 2; }
constexpr std::uint32_t saved_variant_count(BlendMode) { return 5; }
constexpr std::uint32_t saved_variant_count(AdsrPhase) { return 5; }

// ---- Field lists ------------------------------------------------------------

#define CORVANE_SAVED_FIELDS(Type, ...)                                  \
    template <class R, class V>                                          \
        requires std::is_same_v<std::remove_const_t<R>, Type>            \
    void visit_saved_fields(R& r, V&& v) {                               \
        v(__VA_ARGS__);                                                  \
    }

// Processor.
CORVANE_SAVED_FIELDS(IcacheLine, r.tag, r.valid, r.words)
CORVANE_SAVED_FIELDS(RegLoad, r.reg, r.value)
CORVANE_SAVED_FIELDS(LoadWindow, r.count, r.reg)
CORVANE_SAVED_FIELDS(GteVector16, r.x, r.y, r.z)
CORVANE_SAVED_FIELDS(GteScreenXy, r.x, r.y)
CORVANE_SAVED_FIELDS(Gte, r.v, r.rgbc, r.otz, r.ir0, r.ir, r.sxy, r.sz, r.rgb, r.res1, r.mac0, r.mac, r.lzcs,
                     r.lzcr, r.rotation, r.translation, r.light, r.background_colour, r.light_colour,
                     r.far_colour, r.ofx, r.ofy, r.h, r.dqa, r.dqb, r.zsf3, r.zsf4, r.flag, r.commands_executed,
                     r.command_cycles)
CORVANE_SAVED_FIELDS(Cpu, r.pc, r.regs, r.cop0, r.cache_control, r.icache, r.instructions, r.branch_target,
                     r.pending_load, r.delayed_load, r.gte_busy_until, r.load_window, r.mac0_latch_until,
                     r.mac0_latch, r.lzcr_latch_until, r.lzcr_latch, r.last_cop2_move, r.last_sxy2_write,
                     r.saved_sxy2_x, r.saved_sxy2_y, r.rtp_since_sxy2, r.rtp_since_sxy2_copy, r.last_sxy0_write,
                     r.last_sxy1_write, r.last_sxy2_move, r.last_cmd_nclip_or_rtpt, r.last_nclip_or_rtpt,
                     r.last_ir3_write, r.prev_ir3, r.ir3, r.last_mac_write, r.last_mac_reg, r.last_mac_value,
                     r.last_vxy0_write, r.saved_vx0, r.hilo_ready_at, r.hi, r.lo, r.staged_vector,
                     r.hle_exception_active, r.next_in_delay_slot, r.gte, r.exception_depth,
                     r.outermost_is_interrupt)

// Memory control, interrupts, counters, DMA, scheduler, video timing.
CORVANE_SAVED_FIELDS(MemControl, r.regs, r.ram_size, r.timings)
CORVANE_SAVED_FIELDS(InterruptController, r.irq_status, r.irq_mask)
CORVANE_SAVED_FIELDS(RootCounter, r.counter, r.mode, saved::as<std::uint32_t>(r.target), r.prescale,
                     r.mode_written_at, r.mode_writes, r.latched, r.at_wrap, r.freeze, r.delay, r.deferred,
                     r.fired)
CORVANE_SAVED_FIELDS(RootCounters, r.counters, r.last_update, r.vblank_offset_lines, r.read_latency)
CORVANE_SAVED_FIELDS(DmaChannel, r.madr, r.bcr, r.chcr)
CORVANE_SAVED_FIELDS(Dma, r.channels, r.dpcr, r.dicr)
CORVANE_SAVED_FIELDS(DmaBlockProgress, r.start, r.end, r.blocks, r.block_size, r.base_madr, r.down, r.base_ba)
CORVANE_SAVED_FIELDS(GpuListWalk, r.node, r.next, r.words_left, r.word_addr, r.stall, r.reading_header,
                     r.transfer_id, r.nodes)
CORVANE_SAVED_FIELDS(Scheduler, r.deadline, r.pending, r.next_due)
CORVANE_SAVED_FIELDS(VideoTiming, r.line_cycles_nominal, r.line_cycles, r.frame_cycles)

// Ports.
CORVANE_SAVED_FIELDS(Pad, r.buttons, r.analog_capable, r.analog, r.mode, r.mode_after_config, r.command,
                     r.byte_index, r.motor_map, r.command_argument, r.mode_locked, r.small_motor_on,
                     r.large_motor)
CORVANE_SAVED_FIELDS(PadPort, r.controller, r.target)
CORVANE_SAVED_FIELDS(Sio, r.mode, r.control, r.baud, r.rx_byte, r.irq_to_deliver, r.ack_line, r.irq_flag,
                     r.response_byte, r.response_pending, r.tx_queued, r.ack_expected, r.ack_irq_only, r.busy,
                     r.ack_pending, r.transfer_end, r.ack_at, r.ack_end, r.ack_delay, r.ack_width,
                     r.exchange_index, r.ports, r.selected, r.spacing_check, r.spacing_until, r.exchange_broken)
CORVANE_SAVED_FIELDS(Sio1, r.data, r.mode, r.ctrl, r.baud)

// MDEC.
CORVANE_SAVED_FIELDS(Mdec, r.command, r.status, r.quant_luma, r.quant_chroma, r.scale, r.input, r.output,
                     r.remaining, r.param_index, r.dma_in_enabled, r.dma_out_enabled, r.reset_latch_until,
                     r.reset_window_until, r.latched_status, r.dma_in_waiting, r.idle)

// GPU.
CORVANE_SAVED_FIELDS(FifoEntry, r.word, r.via_dma)
CORVANE_SAVED_FIELDS(PendingStatus, r.due_cycle, r.word)
CORVANE_SAVED_FIELDS(VramTransfer, r.x, r.y, r.width, r.height, r.row, r.column, r.words_left, r.log_entry)
CORVANE_SAVED_FIELDS(MonochromePolyline, r.colour15, r.colour, r.mode, r.last_x, r.last_y)
CORVANE_SAVED_FIELDS(ShadedPolyline, r.mode, r.last_colour, r.last_x, r.last_y, r.expect_colour, r.pending_colour)
CORVANE_SAVED_FIELDS(PixelPoint, r.x, r.y)
CORVANE_SAVED_FIELDS(TracedPixel, r.before, r.latest)
CORVANE_SAVED_FIELDS(VramRect, r.x1, r.y1, r.x2, r.y2)
CORVANE_SAVED_FIELDS(Gpu, saved::word_array(r.vram.get(), kVramWords), r.status, r.command_words, r.fifo_model,
                     r.fifo, r.held_command, r.command_length, r.draw_offset_x, r.draw_offset_y,
                     r.draw_area_left, r.draw_area_top, r.draw_area_right, r.draw_area_bottom, r.vram_write,
                     r.vram_read, r.read_latch, r.texture_window_bits, r.draw_area_top_left_bits,
                     r.draw_area_bottom_right_bits, r.draw_offset_bits, r.texture_page_x, r.texture_page_y,
                     r.texture_disable_allowed, r.texture_depth, r.clut_cache, r.clut16_id, r.clut256_id,
                     r.semi_transparency, r.texture_window_mask_x, r.texture_window_mask_y,
                     r.texture_window_offset_x, r.texture_window_offset_y, r.mask_set, r.mask_check, r.dither,
                     r.rect_flip_x, r.rect_flip_y, r.polyline, r.polyline_log_entry, r.wireframe,
                     r.wireframe_pixels, r.wireframe_pixels_previous, r.wireframe_pixels_older,
                     r.wireframe_journal, r.wireframe_was_on, r.wireframe_vram_backup, r.wireframe_cleared_rects,
                     r.busy_cycles, r.ready_delay_cycles, r.dma_busy_cycles, r.display_start_x, r.display_start_y,
                     r.display_width, r.vertical_480, r.display_range_y1, r.display_range_y2, r.display_range_x1,
                     r.display_range_x2, r.colour_24bit, r.display_mode_written, r.irq_raise_pending,
                     r.irq_ack_pending, r.delayed_writes, r.irq_cancelled_by_ack, r.dma_read_direction_seen,
                     r.dma_after_read_direction)

// SPU.
CORVANE_SAVED_FIELDS(SamplePair, r.left, r.right)
CORVANE_SAVED_FIELDS(VolumeSweep, r.raw, r.level, r.active, r.shift, r.step, r.exponential, r.counter,
                     r.phase_negative, r.decrease)
CORVANE_SAVED_FIELDS(SpuVoice, r.volume_left, r.volume_right, r.pitch, r.start_address, r.start_register,
                     r.repeat_address, r.repeat_register, r.repeat_written, r.adsr_low, r.adsr_high, r.phase,
                     r.envelope_level, r.envelope_counter, r.current_address, r.decoded, r.sample_index,
                     r.pitch_counter, r.history, r.adpcm_old1, r.adpcm_old2, r.stop_pending, r.endx_pending,
                     r.blocks_decoded, r.output, r.key_on_delay)
CORVANE_SAVED_FIELDS(PendingMode, r.mode, r.due)
CORVANE_SAVED_FIELDS(ReverbState, r.address, r.out_left, r.out_right, r.right_turn)
CORVANE_SAVED_FIELDS(Spu, saved::halfword_bytes(r.ram.get(), kSpuRamBytes / 2), r.voices, r.control, r.status,
                     r.applied_mode, r.pending_mode, r.dma_seen, r.last_transfer_mode, r.timed_control,
                     r.irq_address, r.transfer_address, r.transfer_register, r.transfer_control, r.fifo,
                     r.main_left, r.main_right, r.current_main_left, r.current_main_right, r.reverb_out_left,
                     r.reverb_out_right, r.cd_left, r.cd_right, r.ext_left, r.ext_right, r.reverb_base_register,
                     r.reverb_base, r.reverb, r.key_on, r.key_on_pending, r.key_off, r.key_off_pending,
                     r.pitch_mod, r.noise_on, r.reverb_on, r.end_flags, r.reverb_registers, r.cd_queue, r.cd_last,
                     r.cd_hold, r.sample_cycle, r.capture_position2, r.capture_position, r.irq_pending,
                     saved::as<std::int16_t>(r.noise_level), r.noise_timer)

// CD-ROM. Response kinds are Int0 to Int5.
inline constexpr std::uint32_t kSavedResponseKinds = 6;
CORVANE_SAVED_FIELDS(FollowUpResponse, r.command, r.delay, saved::as_enum<kSavedResponseKinds>(r.kind), r.bytes)
CORVANE_SAVED_FIELDS(PendingResponse, r.command, r.deliver_at, saved::as_enum<kSavedResponseKinds>(r.kind),
                     r.bytes, r.follow_up)
CORVANE_SAVED_FIELDS(QueuedSector, r.lba, r.data)
CORVANE_SAVED_FIELDS(XaFormat, r.stereo, r.sample_rate, r.bits_per_sample)
CORVANE_SAVED_FIELDS(CdAudioRing, r.frames)
CORVANE_SAVED_FIELDS(AdpcmHistory, r.most_recent, r.one_before)
CORVANE_SAVED_FIELDS(XaResampler, r.ring_left, r.ring_right, r.ring_pos, r.six_step, r.prev_sample)
CORVANE_SAVED_FIELDS(CdRom, r.index, r.status_bits, r.parameter_fifo, r.response_fifo, r.busy, r.interrupt_enable,
                     r.interrupt_flag, r.pending_responses, r.drive_deadline, r.reset_spinup_pending,
                     r.drive_state, r.motor_on, r.spin_down_until, r.reading_status_until,
                     r.sectors_since_read_start, r.long_seek, r.audio_switch_pending, r.disc_present,
                     r.setloc_target, r.setloc_pending, r.getstat_count, r.last_command_at, r.playing_at_command,
                     r.data_fifo, r.sector_queue, r.dropped_sectors, r.first_dropped_lba, r.last_dropped_lba,
                     r.data_ready, r.data_requested, r.last_header, r.last_subheader, r.header_valid,
                     r.header_valid_at, r.int1_deferred, r.getlocp_skip_list, r.reading, r.delivery_mark,
                     r.position, r.cdda_frame_offset, r.play_start_at, r.near_setloc, r.read_seek_pending, r.mode,
                     r.muted, r.filter_file, r.filter_channel, r.xa_stream_state, r.xa_format,
                     r.volume_left_to_left, r.volume_left_to_right, r.volume_right_to_left,
                     r.volume_right_to_right, r.pending_volume_left_to_left, r.pending_volume_left_to_right,
                     r.pending_volume_right_to_left, r.pending_volume_right_to_right, r.audio_samples,
                     r.adpcm_history_left, r.adpcm_history_right, r.xa_resampler)

// The bus record itself (37 fields; the interrupt controller's two are
// one nested record).
CORVANE_SAVED_FIELDS(Bus, saved::byte_block(r.ram.get(), kRamBytes),
                     saved::byte_block(r.scratchpad.data(), kScratchpadBytes),
                     saved::byte_block(r.io_mirror.data(), kIoBytes), r.open_bus, r.mem_control, r.irq, r.timers,
                     r.dma, r.gpu, r.spu, r.sio0, r.sio1, r.cdrom, r.mdec, r.cycle, r.next_spu_sample,
                     saved::as_bool(r.spu_dma_mode_gate), r.write_queue_drained_at, r.next_refresh,
                     r.last_ram_access, r.ram_busy_until, r.fetch_stream_active, r.fetch_stream_next,
                     r.fetch_stream_end, r.fetch_stream_ready_at, r.fetch_was_uncached_ram, r.fetch_was_cache_hit,
                     r.load_may_overlap, r.write_queue, r.scheduler, r.hle_booted, r.video, r.gpu_list_walk,
                     r.block_progress)

#undef CORVANE_SAVED_FIELDS

}  // namespace corvane
