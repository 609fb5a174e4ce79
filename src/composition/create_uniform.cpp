/*
 * Draws one uniform in a fixed order: the inputs and data-file entries are checked first, then the
 * base picture is loaded, the rip is drawn on it and the medals follow. A failed check records its
 * message through Stop and returns at once, so later steps run only on values already found.
 * Finish wraps the whole sequence and turns what is thrown into fields of the same Outcome, which
 * keeps any picture drawn up to then. The second CreateUniform only supplies a picture source and
 * a freshly read data file to the first.
 */
#include "composition/create_uniform.hpp"

#include <algorithm>
#include <set>

#include "composition/data_check.hpp"
#include "composition/id_line.hpp"
#include "composition/medal_layout.hpp"
#include "composition/scratch_pictures.hpp"
#include "composition/uniform_data.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

std::string DataFileError(const char* what) {
  // The word passed in tells which entry was lacking: "DIR" gives "INI Data file error. (DIR)" and
  // then the second line.
  return std::string("INI Data file error. (") + what + ")\r\nConsult FA Drennic";
}

// One run: the steps in order, each check ending it with its message.
class Run {
 public:
  Run(const UniformInputs& inputs, PictureSource& pictures, const datafile::IniFile& file,
      DrawingProgress* progress)
      : in_(inputs), pictures_(pictures), data_(file), progress_(progress) {}

  Outcome Finish() {
    // The inner catch comes first, so an ID line error ends as a plain message about the medal
    // list and does not reach Attempt as a failure.
    const std::optional<Failure> failed = Attempt([this] {
      try {
        Compose();
      } catch (const CheckIdLineError& e) {
        Stop(Ending::PlainMessage, e.what(), Field::MedalList);
      }
    });
    if (failed) {
      out_.ending = Ending::Failure;
      out_.field = failed->field;
      out_.failureKind = failed->kind;
      out_.message = failed->message;
      out_.failure = failed->thrown;
      out_.failedPicture = reading_;
    }
    // The outcome is moved out, so a Run can be finished once only.
    return std::move(out_);
  }

 private:
  // Only records the ending; the caller must return itself, which is why the checks in Compose
  // read "return Stop(...)".
  void Stop(Ending ending, std::string message, Field field = Field::None) {
    out_.ending = ending;
    out_.field = field;
    out_.message = std::move(message);
  }

  // The picture about to be read, named by a failure while it is.
  const std::string& Reading(std::string picture) {
    // Cleared after each successful load. A picture that throws leaves its name here for Finish,
    // while a number that fails later is not blamed on a picture.
    reading_ = std::move(picture);
    return reading_;
  }

  void Changed() {
    // Dereferences the picture, so it may be called only after Compose has loaded the uniform.
    if (progress_) progress_->PictureChanged(*out_.picture);
  }

  void Compose() {
    if (in_.idLine.empty()) return Stop(Ending::ErrorDialog, "No ID Line Specified", Field::IdLine);
    if (in_.uniform.empty()) {
      return Stop(Ending::ErrorDialog, "No Uniform Style Specified", Field::Uniform);
    }
    const std::string rank = RankCode(in_.idLine);

    const std::optional<std::string> division = data_.Present(DivisionKey(in_.uniform));
    if (!division) return Stop(Ending::ErrorDialog, "Error in Division Type", Field::Uniform);
    // A substring test of bytes, as the data file has always been written for it: "fa,va,ad".
    if (rank.empty() || data_.Text(RanksKey(*division)).find(rank) == std::string::npos) {
      return Stop(Ending::ErrorDialog, "Invalid Rank Specified", Field::IdLine);
    }
    const std::optional<std::string> dir = data_.Present(DirKey(*division));
    if (!dir) return Stop(Ending::ErrorDialog, DataFileError("DIR"));
    const std::vector<std::string> whole = RankWords(data_.Text(RanksKey(*division)));
    // Decides whom a missing UNIFORM or RIP entry points to. A rank that passed only as part of a
    // longer word, such as "a" in "fa", points to the ID line; one written as a whole word points
    // to no input field.
    const Field rankEntry =
        std::find(whole.begin(), whole.end(), rank) == whole.end() ? Field::IdLine : Field::None;
    const std::optional<std::string> uniformFile = data_.Present(UniformFileKey(*division, rank));
    if (!uniformFile) return Stop(Ending::ErrorDialog, DataFileError("UNIFORM"), rankEntry);
    const std::optional<std::string> ripFile = data_.Present(RipFileKey(*division, rank));
    if (!ripFile) return Stop(Ending::ErrorDialog, DataFileError("RIP"), rankEntry);

    out_.picture = pictures_.Uniform(Reading(UniformPicture(*dir, *uniformFile)));
    reading_.clear();
    Changed();

    const imaging::Bitmap& rip = pictures_.Rip(Reading(RipPicture(*dir, *ripFile)));
    reading_.clear();
    const std::int32_t ripTop = data_.Number(RipTopKey(*division, rank));
    const std::int32_t ripLeft = data_.Number(RipLeftKey(*division, rank));
    out_.picture->Draw(ripLeft, ripTop, rip);
    Changed();

    // The left edge is read again for every new row.
    const auto medalsLeft = [&] { return std::int64_t{data_.Number(MedalsLeftKey(*division))}; };
    const std::int64_t left = medalsLeft();
    // Both medal positions are read even for an empty medal list, so one that does not convert
    // ends the run all the same.
    const std::int32_t top = data_.Number(MedalsTopKey(*division));
    if (!in_.medals.empty()) DrawMedals(MedalLayout(left, top, medalsLeft));
  }

  void DrawMedals(MedalLayout layout) {
    Notices& notices = out_.notices;
    // The medals placed so far are counted however the list ends.
    struct CountPlaced {
      Notices& notices;
      const MedalLayout& layout;
      // Being a destructor, this also runs when an entry throws halfway. It is declared after the
      // layout parameter it refers to, so the layout is still alive then.
      ~CountPlaced() {
        notices.medalsOutside = layout.Outside();
        notices.medalsCut = layout.Cut();
      }
    } count{notices, layout};
    ForEachMedalEntry(in_.medals, [&](const MedalEntry& entry) {
      const DataKey key = MedalFileKey(entry.code);
      const std::optional<std::string> file = data_.Written(key);
      // The picture is loaded before the count is looked at, so a medal that cannot be read fails
      // the run even when no copy of it would be drawn.
      const imaging::Bitmap& medal =
          pictures_.Medal(Reading(MedalPicture(file ? *file : key.fallback)));
      reading_.clear();
      const std::int32_t times = in_.showAll ? entry.count : 1;
      if (!in_.showAll && entry.count != 1) notices.countsIgnored.push_back(entry);
      // The insert comes last on purpose: an entry drawn zero times must not use up its key, or a
      // later entry that is drawn would go unreported.
      if (!file && times > 0 && fallbackKeys_.insert(key.key).second) {
        notices.fallbackCodes.push_back(entry.code);
      }
      layout.Place(*out_.picture, medal, times, [&] { Changed(); });
    });
  }

  // Held by reference, so the inputs and the picture source must outlive the Run.
  const UniformInputs& in_;
  PictureSource& pictures_;
  const UniformData data_;
  DrawingProgress* progress_;
  Outcome out_;
  std::set<std::string> fallbackKeys_;
  std::string reading_;
};

}  // namespace

Outcome CreateUniform(const UniformInputs& inputs, PictureSource& pictures,
                      const datafile::IniFile& data, DrawingProgress* progress) {
  return Run(inputs, pictures, data, progress).Finish();
}

Outcome CreateUniform(const UniformInputs& inputs, imaging::TJpegToBmp& converter,
                      const std::string& dataFilePath, DrawingProgress* progress) {
  ScratchFilePictures pictures(converter);
  // The temporary data file lives until the end of this full expression, and so through the whole
  // run.
  return CreateUniform(inputs, pictures, datafile::IniFile(dataFilePath), progress);
}

}  // namespace orvane::composition
