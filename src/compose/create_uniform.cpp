/*
 * Composes a uniform picture from an ID line, a uniform name and a medal list. A look-up first
 * settles the division, rank and file names; a Run then loads the uniform and draws the rip and
 * the medals on it, collecting picture, notices and ending in one Outcome. Failed checks are
 * recorded through Stop, while exceptions climb to Finish, which turns them into a failure
 * outcome. The look-up can be made beforehand and handed in, but it has to come from the same
 * inputs and data, because the run does not compare them.
 */
#include "compose/create_uniform.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "compose/id_line.hpp"
#include "compose/medal_layout.hpp"
#include "compose/scratch_pictures.hpp"
#include "datafile/uniform_data.hpp"
#include "text/text.hpp"

namespace orvane::compose {

namespace {

// DataFileError("DIR") reads "INI Data file error. (DIR)" and a second line. StopText turns the CR
// LF into LF for a terminal.
std::string DataFileError(const char* what) {
  return std::string("INI Data file error. (") + what + ")\r\nConsult FA Drennic";
}

using Found = UniformLookUp::Found;
using Stopped = UniformLookUp::Stopped;

// The first check that fails decides the message, so their order matters when several inputs are
// wrong. The Field names the input to correct, or none when the data file itself lacks the entry.
std::variant<Found, Stopped> LookUp(const UniformInputs& in, const datafile::UniformData& data) {
  if (in.idLine.empty()) return Stopped{Ending::ErrorDialog, "No ID Line Specified", Field::IdLine};
  if (in.uniform.empty()) {
    return Stopped{Ending::ErrorDialog, "No Uniform Style Specified", Field::Uniform};
  }
  Found found;
  found.rank = RankCode(in.idLine);
  const std::string& rank = found.rank;

  const std::optional<std::string> division = data.Present(datafile::DivisionKey(in.uniform));
  if (!division) return Stopped{Ending::ErrorDialog, "Error in Division Type", Field::Uniform};
  // A substring test of bytes, as the data file has always been written for it: "fa,va,ad".
  if (rank.empty() || data.Text(datafile::RanksKey(*division)).find(rank) == std::string::npos) {
    return Stopped{Ending::ErrorDialog, "Invalid Rank Specified", Field::IdLine};
  }
  const std::optional<std::string> dir = data.Present(datafile::DirKey(*division));
  if (!dir) return Stopped{Ending::ErrorDialog, DataFileError("DIR")};
  const std::vector<std::string> whole =
      datafile::RankWords(data.Text(datafile::RanksKey(*division)));
  // The substring test lets "a" pass for "fa,va,ad". If an entry is then missing, such a rank
  // points back to the ID line, while a rank listed as a whole word blames no input.
  const Field rankEntry =
      std::find(whole.begin(), whole.end(), rank) == whole.end() ? Field::IdLine : Field::None;
  const std::optional<std::string> uniformFile =
      data.Present(datafile::UniformFileKey(*division, rank));
  if (!uniformFile) return Stopped{Ending::ErrorDialog, DataFileError("UNIFORM"), rankEntry};
  const std::optional<std::string> ripFile = data.Present(datafile::RipFileKey(*division, rank));
  if (!ripFile) return Stopped{Ending::ErrorDialog, DataFileError("RIP"), rankEntry};
  found.division = *division;
  found.dir = *dir;
  found.uniformFile = *uniformFile;
  found.ripFile = *ripFile;
  return found;
}

// One run: the steps in order, each check ending it with its message.
class Run {
 public:
  // Without `lookUp`, the run looks the uniform up itself, as its first step.
  Run(const UniformInputs& inputs, const UniformLookUp* lookUp, PictureSource& pictures,
      const datafile::IniFile& file, DrawingProgress* progress)
      : in_(inputs), lookUp_(lookUp), pictures_(pictures), data_(file), progress_(progress) {}

  // Moves the outcome out, so a Run can be finished only once.
  Outcome Finish() {
    const std::optional<Failure> failed = Attempt([this] {
      try {
        Compose();
      } catch (const CheckIdLineError& e) {
        // Caught before Attempt sees it, so this error ends the run with a plain message about the
        // medal list and not as a failure.
        Stop(Ending::PlainMessage, e.what(), Field::MedalList);
      }
    });
    // A picture and notices already in out_ stay there after a failure, so callers have to look at
    // `ending` before they use the picture.
    if (failed) {
      out_.ending = Ending::Failure;
      out_.field = failed->field;
      out_.failureKind = failed->kind;
      out_.message = failed->message;
      out_.failure = failed->thrown;
      out_.failedPicture = reading_;
    }
    return std::move(out_);
  }

 private:
  // Only records the ending; the caller has to return by itself.
  void Stop(Ending ending, std::string message, Field field = Field::None) {
    out_.ending = ending;
    out_.field = field;
    out_.message = std::move(message);
  }

  // The picture about to be read, named by a failure while it is.
  const std::string& Reading(std::string picture) {
    reading_ = std::move(picture);
    return reading_;
  }

  void Changed() {
    // Dereferences out_.picture, so it may be called only after the uniform is loaded.
    if (progress_) progress_->PictureChanged(*out_.picture);
  }

  void Compose() {
    std::optional<UniformLookUp> own;
    // `own` keeps the run's own look-up alive to the end of Compose, because division and rank
    // below refer into it.
    const UniformLookUp& lookUp =
        lookUp_ ? *lookUp_ : own.emplace(UniformLookUp{LookUp(in_, data_)});
    if (const auto* stopped = std::get_if<Stopped>(&lookUp.found)) {
      return Stop(stopped->ending, stopped->message, stopped->field);
    }
    const Found& found = std::get<Found>(lookUp.found);
    const std::string& division = found.division;
    const std::string& rank = found.rank;

    out_.picture =
        pictures_.Uniform(Reading(datafile::UniformPicture(found.dir, found.uniformFile)));
    // Cleared as soon as the read succeeds, so that a failure in a later number or drawing does
    // not name this picture.
    reading_.clear();
    Changed();

    const imaging::Bitmap& rip =
        pictures_.Rip(Reading(datafile::RipPicture(found.dir, found.ripFile)));
    reading_.clear();
    const std::int32_t ripTop = data_.Number(datafile::RipTopKey(division, rank));
    const std::int32_t ripLeft = data_.Number(datafile::RipLeftKey(division, rank));
    out_.picture->Draw(ripLeft, ripTop, rip);
    Changed();

    // The left edge is read again for every new row.
    const auto medalsLeft = [&] {
      return std::int64_t{data_.Number(datafile::MedalsLeftKey(division))};
    };
    const std::int64_t left = medalsLeft();
    const std::int32_t top = data_.Number(datafile::MedalsTopKey(division));
    // The medal position is read before this test, so a run without medals reads those entries
    // too.
    if (!in_.medals.empty()) DrawMedals(MedalLayout(left, top, medalsLeft));
  }

  void DrawMedals(MedalLayout layout) {
    Notices& notices = out_.notices;
    // The medals placed so far are counted however the list ends.
    struct CountPlaced {
      Notices& notices;
      const MedalLayout& layout;
      // Runs at a normal end and also while an exception unwinds to Finish, so the counts reach
      // out_ either way.
      ~CountPlaced() {
        notices.medalsOutside = layout.Outside();
        notices.medalsCut = layout.Cut();
      }
    } count{notices, layout};
    ForEachMedalEntry(in_.medals, [&](const MedalEntry& entry) {
      const datafile::DataKey key = datafile::MedalFileKey(entry.code);
      const std::optional<std::string> file = data_.Written(key);
      const imaging::Bitmap& medal =
          pictures_.Medal(Reading(datafile::MedalPicture(file ? *file : key.fallback)));
      reading_.clear();
      // A count of 3 is drawn three times with showAll, otherwise once and noted as ignored. A
      // count of 0 is drawn not at all with showAll, but once without it.
      const std::int32_t times = in_.showAll ? entry.count : 1;
      if (!in_.showAll && entry.count != 1) notices.countsIgnored.push_back(entry);
      // The insert stands last so that an entry drawn zero times does not use up its key; a later
      // entry with that key is still noted, and just once.
      if (!file && times > 0 && fallbackKeys_.insert(key.key).second) {
        notices.fallbackCodes.push_back(entry.code);
      }
      layout.Place(*out_.picture, medal, times, [&] { Changed(); });
    });
  }

  // The references are borrowed. Each Run below is a temporary finished within its own statement,
  // so its arguments outlive it.
  const UniformInputs& in_;
  const UniformLookUp* lookUp_;
  PictureSource& pictures_;
  const datafile::UniformData data_;
  DrawingProgress* progress_;
  Outcome out_;
  std::set<std::string> fallbackKeys_;
  std::string reading_;
};

}  // namespace

// Builds the path just as Compose does for its first read, so both name the same picture.
std::optional<std::string> UniformLookUp::UniformPicture() const {
  const auto* uniform = std::get_if<Found>(&found);
  if (!uniform) return std::nullopt;
  return datafile::UniformPicture(uniform->dir, uniform->uniformFile);
}

UniformLookUp LookUpUniform(const UniformInputs& inputs, const datafile::IniFile& data) {
  return {LookUp(inputs, datafile::UniformData(data))};
}

Outcome CreateUniform(const UniformInputs& inputs, PictureSource& pictures,
                      const datafile::IniFile& data, DrawingProgress* progress) {
  // The null pointer makes Compose do the look-up itself.
  return Run(inputs, nullptr, pictures, data, progress).Finish();
}

Outcome CreateUniform(const UniformInputs& inputs, const UniformLookUp& lookUp,
                      PictureSource& pictures, const datafile::IniFile& data,
                      DrawingProgress* progress) {
  return Run(inputs, &lookUp, pictures, data, progress).Finish();
}

Outcome CreateUniform(const UniformInputs& inputs, imaging::TJpegToBmp& converter,
                      const std::string& dataFilePath, DrawingProgress* progress) {
  ScratchFilePictures pictures(converter);
  // The temporary IniFile lasts until this statement ends, which is after the run has finished
  // with it.
  return CreateUniform(inputs, pictures, datafile::IniFile(dataFilePath), progress);
}

}  // namespace orvane::compose
