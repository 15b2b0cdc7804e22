#pragma once

#include <QApplication>

namespace quorvel {

class Prompts;

// The application object. An exception that escapes a window handler is
// shown in an error box; that handler ends there and the program goes on.
class QuorvelApplication final : public QApplication {
public:
    QuorvelApplication(int& argc, char** argv);
    void SetPrompts(Prompts* prompts) { prompts_ = prompts; }
    bool notify(QObject* receiver, QEvent* event) override;

    void ShowError(const QString& message);

private:
    Prompts* prompts_ = nullptr;
};

} // namespace quorvel
