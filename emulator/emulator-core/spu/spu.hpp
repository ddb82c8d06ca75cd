#pragma once
// The SPU as the bus sees it so far: sound RAM, the register halfwords, the
// interrupt request flag and the CD-audio input queue. Voices and mixing
// come later; a sample step only records its cycle.

#include <array>
#include <cstdint>
#include <memory>

namespace corvane {

inline constexpr std::uint32_t kSpuBase = 0x1F801C00;
inline constexpr std::uint32_t kSpuEnd = 0x1F801DFF;
inline constexpr std::size_t kSpuRamBytes = 512 * 1024;
// CD audio waiting for the SPU never exceeds this many stereo pairs: the
// oldest are dropped first.
inline constexpr std::size_t kCdInputPairs = 22050;

struct SamplePair {
    std::int16_t left = 0;
    std::int16_t right = 0;
};

// A fixed-capacity ring of stereo pairs: it never allocates after
// construction.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : buf_(std::make_unique<SamplePair[]>(capacity)), cap_(capacity) {}
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return cap_; }
    void drop_front(std::size_t n) noexcept {
        n = n < size_ ? n : size_;
        head_ = (head_ + n) % cap_;
        size_ -= n;
    }
    // Appends, dropping the oldest pair when full.
    void push(SamplePair p) noexcept {
        if (size_ == cap_) {
            drop_front(1);
        }
        buf_[(head_ + size_) % cap_] = p;
        ++size_;
    }
    [[nodiscard]] SamplePair at(std::size_t i) const noexcept { return buf_[(head_ + i) % cap_]; }
    void clear() noexcept { head_ = size_ = 0; }

private:
    std::unique_ptr<SamplePair[]> buf_;
    std::size_t cap_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct Spu {
    std::unique_ptr<std::uint8_t[]> ram;
    std::array<std::uint16_t, 0x100> regs{};  // 0x1F801C00-0x1F801DFF as halfwords
    std::uint32_t transfer_address = 0;
    bool irq_request = false;
    bool dma_active = false;
    std::uint64_t last_tick_cycle = 0;
    std::uint64_t samples_run = 0;
    SampleRing cd_input{kCdInputPairs};
};

[[nodiscard]] Spu new_spu();
[[nodiscard]] std::uint16_t spu_read_register(const Spu& spu, std::uint32_t phys) noexcept;
void spu_write_register(Spu& spu, std::uint32_t phys, std::uint16_t value) noexcept;
void spu_step_sample(Spu& spu, std::uint64_t cycle) noexcept;
// The registers as the BIOS shell leaves them when a game starts (volumes,
// reverb set-up, SPUCNT 0xC085, transfer control 4), stored directly.
void spu_set_after_bios_state(Spu& spu) noexcept;

}  // namespace corvane
