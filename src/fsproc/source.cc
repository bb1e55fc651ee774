/*
 * Batches the writable's output in a local buffer, which must be emptied before returning.
 */
#include "fsproc/source.h"

#include "fsproc/buffered_output.h"

namespace fylo {

void Source::writeToChannel(strevo::OutputStream& channel) const {
  strevo::BufferedOutputStream buffered(channel, 8192);
  writable_->writeBytesTo(buffered);
  buffered.flushBuffer();
}

}  // namespace fylo
