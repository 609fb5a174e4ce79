#include "composition/create_uniform.hpp"

#include "composition/id_line.hpp"
#include "composition/medal_layout.hpp"
#include "composition/medal_list.hpp"
#include "datafile/ini_file.hpp"
#include "files/file_stamp.hpp"
#include "imaging/bmp_file.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

constexpr const char* kMissing = "ERROR";
constexpr const char* kConsult = "\r\nConsult FA Drennic";

// Converts `jpeg` into the scratch file `bmp` and loads the result.
imaging::Bitmap ConvertAndLoad(imaging::TJpegToBmp& converter, const std::string& jpeg,
                               const std::string& bmp) {
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile(bmp);
  converter.Convert();
  return imaging::LoadBmpFile(bmp);
}

// The medal of the entry before, kept while its JPEG and the scratch file stay as they were: a
// long list of one medal then costs one conversion, with the very same picture and scratch file.
class MedalPictures {
 public:
  const imaging::Bitmap& Get(imaging::TJpegToBmp& converter, const std::string& jpeg) {
    const files::FileStamp jpegStamp = files::FileStamp::OfPath(jpeg);
    if (!valid_ || jpeg != jpeg_ || !(jpegStamp == jpegStamp_) ||
        !(files::FileStamp::OfPath(kMedalScratch) == scratchStamp_)) {
      valid_ = false;
      medal_ = ConvertAndLoad(converter, jpeg, kMedalScratch);
      jpeg_ = jpeg;
      jpegStamp_ = jpegStamp;
      scratchStamp_ = files::FileStamp::OfPath(kMedalScratch);
      valid_ = jpegStamp_.exists && scratchStamp_.exists;
    }
    return medal_;
  }

 private:
  bool valid_ = false;
  std::string jpeg_;
  files::FileStamp jpegStamp_, scratchStamp_;
  imaging::Bitmap medal_;
};

}  // namespace

void CreateUniform(UniformWindow& window, imaging::TJpegToBmp& converter,
                   const std::string& dataFilePath) {
  const std::string idLine = window.IdLine();
  if (idLine.empty()) return window.ShowErrorDialog("No ID Line Specified");
  const std::string uniform = window.UniformName();
  if (uniform.empty()) return window.ShowErrorDialog("No Uniform Style Specified");
  const std::string rank = RankCode(idLine);

  const datafile::IniFile data(dataFilePath);
  const std::string division = data.ReadString("UniformTypes", uniform, kMissing);
  if (division == kMissing) return window.ShowErrorDialog("Error in Division Type");
  // A substring test, as the data file has always been written for it: "fa,va,ad".
  if (text::Pos(rank, data.ReadString(division, "ranks", kMissing)) == 0) {
    return window.ShowErrorDialog("Invalid Rank Specified");
  }
  const std::string dir = data.ReadString(division, "dir", kMissing);
  if (dir == kMissing) {
    return window.ShowErrorDialog(std::string("INI Data file error. (DIR)") + kConsult);
  }
  const std::string uniformFile = data.ReadString(division, rank + ".uniform", kMissing);
  if (uniformFile == kMissing) {
    return window.ShowErrorDialog(std::string("INI Data file error. (UNIFORM)") + kConsult);
  }
  const std::string ripFile = data.ReadString(division, rank + ".rip", kMissing);
  if (ripFile == kMissing) {
    return window.ShowErrorDialog(std::string("INI Data file error. (RIP)") + kConsult);
  }

  window.ShowPicture(ConvertAndLoad(converter, dir + "/uniforms/" + uniformFile, kUniformScratch));
  window.PictureChanged();

  const imaging::Bitmap rip = ConvertAndLoad(converter, dir + "/rips/" + ripFile, kRipScratch);
  const std::int32_t ripTop = text::StrToInt(data.ReadString(division, rank + ".riptop", "130"));
  const std::int32_t ripLeft = text::StrToInt(data.ReadString(division, rank + ".ripleft", "110"));
  window.Picture().Draw(ripLeft, ripTop, rip);
  window.PictureChanged();

  const auto medalsLeft = [&] {
    return std::int64_t{text::StrToInt(data.ReadString(division, "medals.left", "110"))};
  };
  const std::int64_t left = medalsLeft();
  const std::int32_t top = text::StrToInt(data.ReadString(division, "medals.top", "90"));

  const std::string medals = window.MedalList();
  if (!medals.empty()) {
    MedalLayout layout(left, top, medalsLeft);
    const bool showAll = window.ShowAllMedals();
    MedalPictures pictures;
    try {
      ForEachMedalEntry(medals, [&](const MedalEntry& entry) {
        const std::string file = data.ReadString("Medals", text::LowerCase(entry.code), "mom.jpg");
        const imaging::Bitmap& medal = pictures.Get(converter, "medals/" + file);
        layout.Place(window.Picture(), medal, showAll ? entry.count : 1,
                     [&] { window.PictureChanged(); });
      });
    } catch (const CheckIdLineError& e) {
      return window.ShowPlainMessage(e.what());
    }
  }

  window.EnableSave();
}

}  // namespace orvane::composition
