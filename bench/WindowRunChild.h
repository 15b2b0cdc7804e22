#pragma once

namespace quorvel::bench {

struct BenchArguments;
class ChildResult;

// One backup task started from the real main window (on whatever platform the
// application runs, offscreen for the benchmark): the button press to the
// window being idle again, its progress view, file-name label and event
// processing included. Needs a QApplication. Answers the exit code.
int RunWindowChild(const BenchArguments& arguments, ChildResult& result);

} // namespace quorvel::bench
