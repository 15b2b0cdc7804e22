#pragma once

namespace quorvel {

// Keeps the main window out of the way of a modal dialog: a normal window
// while it is open, then back to its stay-on-top option.
class WindowStacking {
public:
    virtual ~WindowStacking() = default;
    virtual void MakeNormalWindow() = 0;
    virtual void RestoreStayOnTop() = 0;
};

} // namespace quorvel
