/*
 * Runs a step and turns whatever it throws into one Failure, whose kind depends on which handler
 * matches first. Handlers are tried from top to bottom, so a derived type has to stand before its
 * base.
 */
#include "compose/outcome.hpp"

#include <new>

#include "files/posix_file.hpp"
#include "imaging/bmp_file.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "text/text.hpp"

namespace orvane::compose {

std::optional<Failure> Attempt(const std::function<void()>& step) {
  // Call this only from inside a handler: elsewhere std::current_exception() is null and `thrown`
  // would be empty.
  const auto failed = [](FailureKind kind, std::string message, Field field = Field::None) {
    return Failure{kind, field, std::move(message), std::current_exception()};
  };
  try {
    step();
    // MedalCountError is itself a ConversionError; caught by the next handler instead, it would
    // lose Field::MedalList.
    return std::nullopt;
  } catch (const MedalCountError& e) {
    return failed(FailureKind::Conversion, e.Message(), Field::MedalList);
  } catch (const text::ConversionError& e) {
    return failed(FailureKind::Conversion, e.Message());  // the typed text may hold a NUL
  } catch (const files::FileError& e) {
    return failed(FailureKind::File, e.what());
  } catch (const imaging::JpegError& e) {
    return failed(e.NotJpeg() ? FailureKind::NotJpeg : FailureKind::Picture, e.what());
  } catch (const imaging::InvalidBitmapError& e) {
    return failed(FailureKind::Picture, e.what());
  } catch (const imaging::PictureLimitError& e) {
    return failed(FailureKind::Picture, e.what());
  } catch (const std::bad_alloc&) {
    return failed(FailureKind::OutOfMemory, "Out of memory");
  } catch (const std::exception& e) {
    return failed(FailureKind::Other, e.what());
  } catch (...) {
    return failed(FailureKind::Other, "Unknown failure");
  }
}

}  // namespace orvane::compose
