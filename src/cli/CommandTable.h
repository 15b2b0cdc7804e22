#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr char kCliProgramName[] = "quorvel-cli";

// One option of a command: its names, the name of its value, what it does.
struct OptionEntry {
    QStringList names;
    QString valueName; // empty: a switch
    QString description;
    QString defaultValue = {};
};

struct CommandEntry {
    QString name;
    QString summary;     // one line for the program's help
    QString arguments;   // the positional part of the usage line
    QString description; // what it does, several lines
    QList<OptionEntry> options;
    QString exitCodes; // what each exit status means for it
};

const QList<CommandEntry>& Commands();
const CommandEntry* FindCommand(const QString& name);
OptionEntry HelpOption();

// The program's help, and one command's.
QString ProgramHelp();
QString CommandHelp(const CommandEntry& command);

} // namespace quorvel
