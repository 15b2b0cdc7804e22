#pragma once

class QCoreApplication;

namespace quorvel {

// Makes Qt's own texts (the folder chooser, the edit fields' menu, standard
// buttons, the command line's option help and errors) simplified Chinese
// whatever the user's locale is, since the whole interface is Chinese. False when Qt's Chinese
// translation is not installed.
bool InstallChineseTranslation(QCoreApplication& application);

} // namespace quorvel
