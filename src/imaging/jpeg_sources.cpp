/*
 * Feeds libjpeg compressed bytes through its source-manager callbacks. The init callback runs
 * first for each picture, then the fill callback whenever the buffer is used up. Both sources
 * share the skipping and the end-of-data handling, and reach their own state by casting
 * cinfo->src, so `pub` must stay their first member.
 */
#include "imaging/jpeg_sources.hpp"

#include <unistd.h>

#include <cerrno>

#include <jerror.h>

namespace orvane::imaging {

namespace {

// Where the data runs out, a fake end-of-image marker lets the decoder finish what it has, as the
// library's own sources do; no data at all is an error.
const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

void EndOfData(j_decompress_ptr cinfo, bool nothingRead) {
  // ERREXIT does not return, so the fake marker is handed out only after some data has been read.
  if (nothingRead) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kFakeEnd;
  cinfo->src->bytes_in_buffer = sizeof kFakeEnd;
}

void InitFdSource(j_decompress_ptr cinfo) {
  reinterpret_cast<FdSource*>(cinfo->src)->atStart = true;
}

boolean FillFromFd(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FdSource*>(cinfo->src);
  ssize_t n;
  do {
    n = ::read(src->fd, src->buffer, kInputBufferSize);
  } while (n < 0 && errno == EINTR);
  // A read error other than EINTR counts as the end of the data too.
  if (n <= 0) {
    EndOfData(cinfo, src->atStart);
  } else {
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<std::size_t>(n);
  }
  // Cleared only after EndOfData has looked at it, so just an empty first read is an error.
  src->atStart = false;
  return TRUE;
}

void InitMemorySource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->size;
}

// The init callback handed over all the bytes at once, so being called here means they are used
// up.
boolean FillFromMemory(j_decompress_ptr cinfo) {
  EndOfData(cinfo, reinterpret_cast<MemorySource*>(cinfo->src)->size == 0);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  // A skip may span several refills: with 10 bytes buffered and 50 to skip, 10 are dropped and 40
  // come off the next block.
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void SetUp(jpeg_source_mgr& src, void (*init)(j_decompress_ptr),
           boolean (*fill)(j_decompress_ptr)) {
  src.init_source = init;
  src.fill_input_buffer = fill;
  src.skip_input_data = SkipInputData;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = TermSource;
}

}  // namespace

void SetUpFdSource(FdSource& source) {
  SetUp(source.pub, InitFdSource, FillFromFd);
}

void SetUpMemorySource(MemorySource& source) {
  SetUp(source.pub, InitMemorySource, FillFromMemory);
}

}  // namespace orvane::imaging
