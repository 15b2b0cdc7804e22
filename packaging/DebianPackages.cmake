# The two Debian packages, one per install component: cpack -G DEB in a build
# configured for the prefix /usr (the preset "package", scripts/package.sh).
#
#   quorvel-cli     the command line alone: no Qt Gui or Widgets, no X, no fonts
#   quorvel-backup  the desktop program; depends on quorvel-cli of its version

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-backup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli desktop)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVEL_DEBIAN_REVISION})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SOURCE quorvel-backup)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVEL_HOMEPAGE})
# The libraries come from dpkg-shlibdeps, per package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorvel-cli)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quorvel-backup)

# The description common to both packages: English, then Chinese, lines
# short enough for a terminal.
string(CONCAT quorvel_debian_about
  "Quorvel Backup copies chosen folders incrementally to a target folder on\n"
  "another disk, usually a removable one: each backup copies only new and\n"
  "changed files and records every copy in an encrypted catalogue. Backup\n"
  "disks are recognised by their volume serial number wherever they are\n"
  "mounted, and the newest copies are restored disk by disk. The program\n"
  "speaks simplified Chinese.\n"
  ".\n"
  "Quorvel文件快备把选定的文件夹增量备份到另一块磁盘上的目标文件夹，\n"
  "每次只复制新增和改动过的文件，把每一份副本记入加密的备份记录，\n"
  "按卷序列号识别备份磁盘，并按磁盘逐一恢复最新的副本。\n"
  ".\n")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "incremental folder backup to a backup disk (command line)\n"
  "${quorvel_debian_about}"
  "This package holds quorvel-cli, which backs up, restores and verifies\n"
  "from terminals, scripts and timers without a display, with its manual\n"
  "pages, shell completion and a systemd user timer (not enabled).\n"
  "quorvel-cli 在终端和脚本中备份、恢复和校验，不需要图形界面。")
string(CONCAT CPACK_DEBIAN_DESKTOP_DESCRIPTION
  "incremental folder backup to a backup disk (desktop program)\n"
  "${quorvel_debian_about}"
  "This package holds the desktop program quorvel-backup, which runs in the\n"
  "system tray, with its desktop entry, icons, help and manual pages.\n"
  "桌面程序 quorvel-backup 在系统托盘中运行。")

# What the desktop program needs without linking it: the command line of
# the same build (the installation marker, the timer), Qt's Chinese texts, a
# font that can draw Chinese and Qt's platform plugin for Wayland sessions.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "quorvel-cli (= ${QUORVEL_DEBIAN_VERSION}), qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, qt6-wayland")
# xdg-open shows the help in the desktop's browser.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "quorvel-backup")

# SQLCipher is linked statically into both executables: Built-Using names the
# Debian source it came from. CPack has no field for it; a script run after
# the packages are made adds it.
execute_process(COMMAND dpkg-query -S ${SQLCIPHER_STATIC_LIB}
                OUTPUT_VARIABLE quorvel_sqlcipher_owner RESULT_VARIABLE quorvel_dpkg_result
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_QUORVEL_BUILT_USING "")
if(quorvel_dpkg_result EQUAL 0)
  string(REGEX REPLACE ":.*" "" quorvel_sqlcipher_package "${quorvel_sqlcipher_owner}")
  execute_process(
    COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" ${quorvel_sqlcipher_package}
    OUTPUT_VARIABLE CPACK_QUORVEL_BUILT_USING ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/AddBuiltUsing.cmake)

include(CPack)
