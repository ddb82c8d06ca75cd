/* FFmpeg's decoder refusing every packet, loaded before FFmpeg (LD_PRELOAD)
 * by the audio codec benchmark's failure entry: the benchmark must fail
 * rather than time a decoder that decodes nothing. */
#include <errno.h>

struct AVCodecContext;
struct AVPacket;

int avcodec_send_packet(struct AVCodecContext* ctx, const struct AVPacket* pkt) {
  (void)ctx;
  (void)pkt;
  return -EINVAL; /* AVERROR(EINVAL) */
}
