#include "composition/create_uniform.hpp"

#include "composition/id_line.hpp"
#include "composition/medal_layout.hpp"
#include "composition/medal_list.hpp"
#include "composition/scratch_pictures.hpp"
#include "composition/uniform_data.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

std::string DataFileError(const char* what) {
  return std::string("INI Data file error. (") + what + ")\r\nConsult FA Drennic";
}

}  // namespace

void CreateUniform(UniformWindow& window, PictureSource& pictures, const datafile::IniFile& file) {
  const std::string idLine = window.IdLine();
  if (idLine.empty()) return window.ShowErrorDialog("No ID Line Specified");
  const std::string uniform = window.UniformName();
  if (uniform.empty()) return window.ShowErrorDialog("No Uniform Style Specified");
  const std::string rank = RankCode(idLine);

  // Each value is read when its step comes, so that a run that stops early reads no further.
  const UniformData data(file);
  const std::optional<std::string> division = data.Present(DivisionKey(uniform));
  if (!division) return window.ShowErrorDialog("Error in Division Type");
  // A substring test of bytes, as the data file has always been written for it: "fa,va,ad".
  if (rank.empty() || data.Text(RanksKey(*division)).find(rank) == std::string::npos) {
    return window.ShowErrorDialog("Invalid Rank Specified");
  }
  const std::optional<std::string> dir = data.Present(DirKey(*division));
  if (!dir) return window.ShowErrorDialog(DataFileError("DIR"));
  const std::optional<std::string> uniformFile = data.Present(UniformFileKey(*division, rank));
  if (!uniformFile) return window.ShowErrorDialog(DataFileError("UNIFORM"));
  const std::optional<std::string> ripFile = data.Present(RipFileKey(*division, rank));
  if (!ripFile) return window.ShowErrorDialog(DataFileError("RIP"));

  window.ShowPicture(pictures.Uniform(UniformPicture(*dir, *uniformFile)));
  window.PictureChanged();

  const imaging::Bitmap& rip = pictures.Rip(RipPicture(*dir, *ripFile));
  const std::int32_t ripTop = data.Number(RipTopKey(*division, rank));
  const std::int32_t ripLeft = data.Number(RipLeftKey(*division, rank));
  window.Picture().Draw(ripLeft, ripTop, rip);
  window.PictureChanged();

  // The left edge is read again for every new row.
  const auto medalsLeft = [&] { return std::int64_t{data.Number(MedalsLeftKey(*division))}; };
  const std::int64_t left = medalsLeft();
  const std::int32_t top = data.Number(MedalsTopKey(*division));

  const std::string medals = window.MedalList();
  if (!medals.empty()) {
    MedalLayout layout(left, top, medalsLeft);
    const bool showAll = window.ShowAllMedals();
    try {
      ForEachMedalEntry(medals, [&](const MedalEntry& entry) {
        const imaging::Bitmap& medal =
            pictures.Medal(MedalPicture(data.Text(MedalFileKey(entry.code))));
        layout.Place(window.Picture(), medal, showAll ? entry.count : 1,
                     [&] { window.PictureChanged(); });
      });
    } catch (const CheckIdLineError& e) {
      return window.ShowPlainMessage(e.what());
    }
  }

  window.EnableSave();
}

void CreateUniform(UniformWindow& window, imaging::TJpegToBmp& converter,
                   const std::string& dataFilePath) {
  ScratchFilePictures pictures(converter);
  CreateUniform(window, pictures, datafile::IniFile(dataFilePath));
}

}  // namespace orvane::composition
