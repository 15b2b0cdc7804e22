#!/bin/bash
# Keeps the source folders in their layers, lowest first:
#   platform < catalogue < config < engine < disks < restore < gui < app
# (cli sits beside app and may not use gui). It fails on
#  - an include of a folder that is not below the including one,
#  - a library in a folder's CMakeLists.txt that is not below it,
#  - a Qt Widgets header outside gui/ and app/,
#  - QDir, QFile, QFileInfo, QDirIterator, QStorageInfo or QSaveFile outside
#    platform/, unless scripts/layers.allow names the file and the class,
#  - a system call on files, folders, mounts or the local time outside
#    platform/ (the only code that touches them).
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A RANK=([platform]=0 [catalogue]=1 [config]=2 [engine]=3 [disks]=4 [restore]=5
                 [gui]=6 [app]=7 [cli]=7)
ALLOW_FILE=scripts/layers.allow
failures=0

fail() {
    echo "layer check: $*" >&2
    failures=$((failures + 1))
}

# May a file in folder $1 use folder $2?
may_use() {
    local from=$1 to=$2
    [[ $from == "$to" ]] && return 0
    [[ -z ${RANK[$to]+x} ]] && return 1
    if [[ $from == cli ]]; then
        ((RANK[$to] <= RANK[restore]))
        return
    fi
    [[ $to == cli ]] && return 1
    ((RANK[$to] < RANK[$from]))
}

below() {
    local from=$1 names=() layer
    for layer in platform catalogue config engine disks restore gui app cli; do
        [[ $layer != "$from" ]] && may_use "$from" "$layer" && names+=("$layer")
    done
    echo "${names[*]:-nothing of the project}"
}

# The Qt Widgets headers, from the installed Qt when it is there.
widgets_dir=$(find /usr/include -maxdepth 3 -type d -path '*qt6/QtWidgets' 2>/dev/null | head -1)
if [[ -n $widgets_dir ]]; then
    mapfile -t widget_headers < <(find "$widgets_dir" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n')
else
    widget_headers=(QApplication QWidget QMainWindow QDialog QLabel QPushButton QLineEdit
                    QPlainTextEdit QTextEdit QMessageBox QFileDialog QSystemTrayIcon QMenu
                    QMenuBar QStatusBar QStackedWidget QProgressBar QTreeWidget QComboBox
                    QSpinBox QRadioButton QCheckBox QGroupBox QFrame QBoxLayout QHBoxLayout
                    QVBoxLayout QGridLayout QHeaderView QStyle QScrollArea QToolTip)
fi
declare -A IS_WIDGET=()
for header in "${widget_headers[@]}"; do
    IS_WIDGET[$header]=1
done

SYSCALLS='(::(open|openat|creat|opendir|fdopendir|readdir|closedir|stat|lstat|fstat|fstatat|statx|statvfs|fstatvfs|statfs|unlink|unlinkat|rename|renameat|renameat2|mkdir|mkdirat|rmdir|chmod|fchmod|utimensat|futimens|fsync|syncfs|copy_file_range|localtime|localtime_r|mktime)|\b(opendir|fdopendir|readdir|statvfs|localtime_r|syncfs|copy_file_range))[[:space:]]*\('

allowed_file_class() {
    local file=$1 class=$2
    [[ -f $ALLOW_FILE ]] || return 1
    grep -Eq "^${file}[[:space:]]+${class}([[:space:]]|$)" "$ALLOW_FILE"
}

for dir in src/*/; do
    layer=$(basename "$dir")
    [[ $layer == resources ]] && continue
    if [[ -z ${RANK[$layer]+x} ]]; then
        fail "src/$layer is not a known layer"
        continue
    fi
    while IFS= read -r -d '' file; do
        # Project includes: "layer/File.h" or a file of the same folder.
        while IFS=: read -r line text; do
            target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
            [[ $target == *.moc || $target != */* ]] && continue
            used=${target%%/*}
            if ! may_use "$layer" "$used"; then
                fail "$file:$line includes \"$target\": $layer may only include $(below "$layer")"
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
        # Qt Widgets headers.
        if [[ $layer != gui && $layer != app ]]; then
            while IFS=: read -r line text; do
                header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$text")
                name=${header#QtWidgets/}
                if [[ $header == QtWidgets/* || -n ${IS_WIDGET[$name]+x} ]]; then
                    fail "$file:$line includes <$header>: Qt Widgets belong in gui/"
                fi
            done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file")
        fi
        # File-system classes that bypass the path codec.
        if [[ $layer != platform ]]; then
            while IFS=: read -r line class; do
                allowed_file_class "$file" "$class" && continue
                fail "$file:$line uses $class: user paths go through platform/ (or add \"$file $class\" to $ALLOW_FILE with a reason)"
            done < <(grep -noE '\bQ(Dir|File|FileInfo|DirIterator|StorageInfo|SaveFile)\b' "$file" | sort -u -t: -k1,1n -k2,2)
        fi
        # System calls on files, folders, mounts and the local time.
        if [[ $layer != platform ]]; then
            while IFS=: read -r line call; do
                fail "$file:$line calls $call: files, mounts and clocks are reached through platform/"
            done < <(sed -E 's#//.*$##' "$file" | grep -noE "$SYSCALLS" | sed -E 's/[[:space:]]*\($//')
        fi
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

    # Libraries linked by the folder's CMakeLists.txt.
    cmake_file=$dir/CMakeLists.txt
    if [[ -f $cmake_file ]]; then
        while IFS= read -r library; do
            used=${library#quorvel_}
            [[ -z ${RANK[$used]+x} ]] && continue
            if [[ $used != "$layer" ]] && ! may_use "$layer" "$used"; then
                fail "$cmake_file links $library: $layer may only link $(below "$layer")"
            fi
        done < <(sed -n '/target_link_libraries/,/)/p' "$cmake_file" | grep -oE '\bquorvel_[a-z]+\b' | sort -u)
    fi
done

if ((failures > 0)); then
    echo "layer check: $failures problem(s)" >&2
    exit 1
fi
echo "layer check: every include and library runs downward"
