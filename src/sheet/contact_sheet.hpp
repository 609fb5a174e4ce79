// The keeper's contact sheet: every uniform with every rank its ranks name, composed as members get
// them with a sample row of medals; the boxes of the rip and of the medals, labelled with the keys
// and values that placed them; the checker's findings beside the pictures they concern; every
// medal. One self-contained HTML page, its pictures inside it, that a browser opens from disk: on
// it the keeper drags a box, or moves it with the arrow keys, to get the lines to paste.
#pragma once

#include <string>

#include "check/data_check.hpp"
#include "datafile/ini_file.hpp"
#include "datafile/uniform_data.hpp"

namespace orvane::sheet {

class CardMemo;

// A sheet served by a server that follows its data file and pictures: the page asks `address`, on
// its own server, for its data anew, naming the `version` it holds, and draws itself again when
// it gets another. A page from disk follows nothing and asks for nothing.
struct SheetFollow {
  std::string address;  // empty: the page follows nothing
  std::string version;
};

struct SheetOptions {
  std::string medals;  // the medal list drawn on every uniform; empty for SampleMedalList
  bool showAll = false;
  // The data file's path as the page names it, for data held in memory; empty: the data's own.
  std::string dataPath{};
  SheetFollow follow{};
  // The cards of the sheet made last, of which those whose data and pictures are unchanged are
  // written again as they were instead of made anew; it then holds this sheet's. None: all made.
  CardMemo* memo = nullptr;
};

// The first three medals of [Medals], as the medal list "[valor][svc][lsc]".
std::string SampleMedalList(const datafile::UniformData& data);

// The page for `data` with its pictures under `root` (the current folder when empty); `report` is
// the checker's on the same. Built whole in memory, each picture encoded as PNG once. Needs one of
// the PNG libraries, orvane_png or orvane_png_zlib, linked beside it.
std::string ContactSheet(const datafile::IniFile& data, const std::string& root,
                         const check::CheckReport& report, const SheetOptions& options);

// The same sheet's data alone, the JSON the page draws itself from: what a page that follows the
// data file fetches again, to draw itself anew where the keeper is on it.
std::string ContactSheetData(const datafile::IniFile& data, const std::string& root,
                             const check::CheckReport& report, const SheetOptions& options);

// The page that draws itself from `data`, as ContactSheetData wrote it with the same `options`.
std::string ContactSheetPage(std::string_view data, const SheetOptions& options);

}  // namespace orvane::sheet
