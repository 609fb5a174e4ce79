// What screen readers announce for the main window's controls: a name and a description for each,
// and every label tied to the box it names.
#pragma once

namespace orvane::app {

class TForm1;

void DescribeControls(TForm1& form);

}  // namespace orvane::app
