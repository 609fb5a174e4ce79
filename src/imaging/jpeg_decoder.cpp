#include "imaging/jpeg_decoder.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/jpeg_sources.hpp"
#include "imaging/limits.hpp"

namespace orvane::imaging {

namespace {

constexpr int kQuantizedColours = 236;

// libjpeg reports errors through error_exit, which must not return. It jumps back to the setjmp
// in the phase function that called into the library; the C++ caller turns the code into an
// exception once that function has returned, so no C++ frame is ever skipped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool tooManyScans;
  int warnings;                        // of the picture being decoded
  char firstWarning[JMSG_LENGTH_MAX];  // the library's words for the first of them
};

// Real progressive files have about ten scans; a file of thousands of tiny ones would keep the
// decoder busy for minutes, so it is stopped.
constexpr int kMaxScans = 1000;

struct ScanLimit {
  jpeg_progress_mgr pub;
};

void CheckScans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
    (*cinfo->err->error_exit)(cinfo);
  }
}

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Warnings do not stop the decoding; they are counted, for a keeper checking the pictures.
void CountWarnings(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level >= 0) return;  // trace messages
  if (err->warnings++ == 0) (*cinfo->err->format_message)(cinfo, err->firstWarning);
}

// How decoded rows reach the bitmap.
enum class RowKind { Direct, IndexToBgr, IndexToIndex, InksToBgr, InksToIndex };

struct RowTarget {
  RowKind kind;
  unsigned char* firstRow;  // row 0, the top one
  std::ptrdiff_t rowStep;   // bytes from one row to the next one down
  unsigned char bgr[256][3];
  unsigned char index[256];
  // For InksToIndex. Not an optional: that would zero its 32 KiB for every picture.
  std::unique_ptr<NearestColours> nearest;
};

// An ink and the black of a CMYK pixel to one level of red, green or blue, as djpeg's BMP writer
// turns them: ink * black / 255, rounded. The inks are stored inverted, as Adobe's programs write
// them, so a higher value is a lighter picture.
unsigned char InkLevel(unsigned ink, unsigned black) {
  return static_cast<unsigned char>((2 * ink * black + 255) / 510);
}

// The phases below hold nothing that needs a destructor, so the longjmp out of libjpeg is safe.
// Each returns 0, or libjpeg's message code.

// Creation only fails on a library version mismatch or out of memory.
int CreatePhase(j_decompress_ptr cinfo, ErrorManager* err) {
  if (setjmp(err->jump)) return err->pub.msg_code;
  jpeg_create_decompress(cinfo);
  return 0;
}

int ReadHeaderPhase(j_decompress_ptr cinfo, ErrorManager* err) {
  if (setjmp(err->jump)) return err->pub.msg_code;
  jpeg_read_header(cinfo, TRUE);
  return 0;
}

int StartPhase(j_decompress_ptr cinfo, ErrorManager* err) {
  if (setjmp(err->jump)) return err->pub.msg_code;
  jpeg_start_decompress(cinfo);
  return 0;
}

int ScanlinePhase(j_decompress_ptr cinfo, ErrorManager* err, const RowTarget* target) {
  if (setjmp(err->jump)) return err->pub.msg_code;
  // Rows that are not BMP rows already (palette indices, inks) are decoded into this one first.
  JSAMPARRAY decoded = nullptr;
  if (target->kind != RowKind::Direct) {
    decoded = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                          cinfo->output_width * cinfo->output_components, 1);
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    unsigned char* row =
        target->firstRow + static_cast<std::ptrdiff_t>(cinfo->output_scanline) * target->rowStep;
    JSAMPROW out = target->kind == RowKind::Direct ? row : decoded[0];
    if (jpeg_read_scanlines(cinfo, &out, 1) != 1) ERREXIT(cinfo, JERR_TOO_LITTLE_DATA);
    const JSAMPLE* in = decoded ? decoded[0] : nullptr;
    if (target->kind == RowKind::InksToBgr) {
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4, row += 3) {
        row[0] = InkLevel(in[2], in[3]);
        row[1] = InkLevel(in[1], in[3]);
        row[2] = InkLevel(in[0], in[3]);
      }
    } else if (target->kind == RowKind::InksToIndex) {
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4) {
        row[x] = (*target->nearest)(
            {InkLevel(in[0], in[3]), InkLevel(in[1], in[3]), InkLevel(in[2], in[3])});
      }
    } else if (target->kind == RowKind::IndexToBgr) {
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, row += 3) {
        const unsigned char* c = target->bgr[in[x]];
        row[0] = c[0];
        row[1] = c[1];
        row[2] = c[2];
      }
    } else if (target->kind == RowKind::IndexToIndex) {
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x) row[x] = target->index[in[x]];
    }
  }
  jpeg_finish_decompress(cinfo);
  return 0;
}

// The library's own words for the error it reported, such as "Unsupported JPEG data precision 12".
std::string LibraryMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  return text;
}

[[noreturn]] void Fail(j_decompress_ptr cinfo, const ErrorManager& err, int code,
                       const std::string& name) {
  if (err.tooManyScans) {
    throw PictureLimitError("Picture " + name + " has more than " + std::to_string(kMaxScans) +
                            " scans");
  }
  throw JpegError(code, LibraryMessage(reinterpret_cast<j_common_ptr>(cinfo)));
}

// What the library is asked to write: full scale, accurate, smooth; for a grey picture, or any in
// 8-bit mode, colours of its quantizer.
struct Output {
  bool grey, inks, quantize;
};

Output ChooseOutput(j_decompress_ptr cinfo, OutputMode mode) {
  Output out;
  out.grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  // Four-component pictures (CMYK, and YCCK, which the library turns into CMYK) come out as inks,
  // turned into RGB here as djpeg does; the quantizer cannot take them.
  out.inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  out.quantize = !out.inks && (out.grey || mode == OutputMode::Palette8);
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->do_fancy_upsampling = TRUE;
  cinfo->do_block_smoothing = TRUE;
  if (out.inks) {
    cinfo->out_color_space = JCS_CMYK;
  } else if (out.quantize) {
    cinfo->out_color_space = out.grey ? JCS_GRAYSCALE : JCS_RGB;
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = kQuantizedColours;
  } else {
    cinfo->out_color_space = JCS_EXT_BGR;  // the byte order of BMP rows
  }
  return out;
}

// How the rows the library writes, once it has started, reach `bitmap`, which has its size.
std::unique_ptr<RowTarget> RowTargetFor(j_decompress_ptr cinfo, const Output& output,
                                        OutputMode mode, Bitmap& bitmap) {
  auto target = std::make_unique<RowTarget>();
  target->firstRow = bitmap.Row(0);
  target->rowStep = -static_cast<std::ptrdiff_t>(bitmap.Stride());
  const bool colour = mode == OutputMode::Colour24;
  target->kind = output.inks       ? (colour ? RowKind::InksToBgr : RowKind::InksToIndex)
                 : output.quantize ? (colour ? RowKind::IndexToBgr : RowKind::IndexToIndex)
                                   : RowKind::Direct;
  // In 8-bit mode each pixel of such a picture takes its nearest palette colour, as a colour
  // picture drawn onto an 8-bit one does.
  if (target->kind == RowKind::InksToIndex) {
    target->nearest = std::make_unique<NearestColours>(bitmap.GetPalette());
  }
  if (output.quantize) {
    for (int i = 0; i < cinfo->actual_number_of_colors; ++i) {
      const auto component = [&](int c) { return cinfo->colormap[output.grey ? 0 : c][i]; };
      const Rgb rgb{component(0), component(1), component(2)};
      target->bgr[i][0] = rgb.blue;
      target->bgr[i][1] = rgb.green;
      target->bgr[i][2] = rgb.red;
      if (mode == OutputMode::Palette8) target->index[i] = NearestIndex(bitmap.GetPalette(), rgb);
    }
  }
  return target;
}

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  // Not zeroed: its 64 KiB buffer is only ever read where a read has filled it.
  FdSource fileSource;
  MemorySource memorySource{};
  ScanLimit scans{};
};

JpegError::JpegError(int code, std::string libraryMessage)
    : std::runtime_error("JPEG error #" + std::to_string(code)),
      code_(code),
      libraryMessage_(std::move(libraryMessage)) {}

bool JpegError::NotJpeg() const {
  return code_ == JERR_NO_SOI;
}

bool JpegError::Unsupported() const {
  switch (code_) {
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_IMAGE_TOO_BIG:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_WIDTH_OVERFLOW:
      return true;
    default:
      return false;  // "Unsupported marker type" among them: in practice a damaged file
  }
}

JpegDecoder::JpegDecoder(OutputMode mode) : mode_(mode), state_(new State) {
  jpeg_decompress_struct& cinfo = state_->cinfo;
  cinfo.err = jpeg_std_error(&state_->err.pub);
  state_->err.pub.error_exit = ErrorExit;
  state_->err.pub.output_message = IgnoreMessage;
  state_->err.pub.emit_message = CountWarnings;
  if (const int code = CreatePhase(&cinfo, &state_->err)) {
    throw JpegError(code, LibraryMessage(reinterpret_cast<j_common_ptr>(&cinfo)));
  }
  SetUpFdSource(state_->fileSource);
  SetUpMemorySource(state_->memorySource);
  state_->scans.pub.progress_monitor = CheckScans;
}

int JpegDecoder::Warnings() const {
  return state_->err.warnings;
}

std::string JpegDecoder::FirstWarning() const {
  return state_->err.firstWarning;
}

JpegDecoder::~JpegDecoder() {
  jpeg_destroy_decompress(&state_->cinfo);
}

void JpegDecoder::Decode(const files::PosixFile& input, const std::string& name, Bitmap& bitmap) {
  FdSource& src = state_->fileSource;
  src.fd = input.Descriptor();
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  state_->cinfo.src = &src.pub;
  Decode(name, bitmap);
}

void JpegDecoder::Decode(std::span<const std::uint8_t> data, const std::string& name,
                         Bitmap& bitmap) {
  MemorySource& src = state_->memorySource;
  src.data = data.data();
  src.size = data.size();
  state_->cinfo.src = &src.pub;
  Decode(name, bitmap);
}

void JpegDecoder::Decode(const std::string& name, Bitmap& bitmap) {
  jpeg_decompress_struct* cinfo = &state_->cinfo;
  ErrorManager* err = &state_->err;
  cinfo->progress = &state_->scans.pub;
  err->tooManyScans = false;
  err->warnings = 0;
  err->firstWarning[0] = '\0';

  // Leaves the library ready for the next picture whatever happened to this one.
  struct Reset {
    j_decompress_ptr cinfo;
    ~Reset() { jpeg_abort_decompress(cinfo); }
  } reset{cinfo};

  if (const int code = ReadHeaderPhase(cinfo, err)) Fail(cinfo, *err, code, name);

  const std::int64_t pixels = static_cast<std::int64_t>(cinfo->image_width) * cinfo->image_height;
  if (pixels > kMaxPicturePixels) {
    throw PictureLimitError("Picture " + name + " is too large (" +
                            std::to_string(cinfo->image_width) + " x " +
                            std::to_string(cinfo->image_height) + " pixels)");
  }

  const Output output = ChooseOutput(cinfo, mode_);
  if (const int code = StartPhase(cinfo, err)) Fail(cinfo, *err, code, name);

  bitmap.SetFormat(mode_ == OutputMode::Colour24 ? PixelFormat::Bgr24 : PixelFormat::Indexed8);
  if (mode_ == OutputMode::Palette8) bitmap.SetPalette(HalftonePalette());
  bitmap.SetSizeForOverwrite(static_cast<int>(cinfo->output_width),
                             static_cast<int>(cinfo->output_height));
  const std::unique_ptr<RowTarget> target = RowTargetFor(cinfo, output, mode_, bitmap);
  if (const int code = ScanlinePhase(cinfo, err, target.get())) Fail(cinfo, *err, code, name);
}

}  // namespace orvane::imaging
