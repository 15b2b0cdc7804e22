// The mountinfo parser: a line written as the kernel writes it (space, tab,
// newline and backslash as \ooo) reads back field for field, whatever bytes
// the names hold; any text parses to at most one mount per line.
#include "FuzzInput.h"

#include "platform/MountTable.h"
#include "platform/PathCodec.h"

using namespace quorvel;

namespace {

QByteArray KernelEscaped(const QByteArray& field) {
    QByteArray out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const quint32 id = quint32(input.TakeUnsigned(4));
    const quint32 major = quint32(input.TakeUnsigned(2));
    const quint32 minor = quint32(input.TakeUnsigned(3));
    // Root, mount point (both absolute), type and source, as the kernel has them.
    QByteArray names[4];
    for (QByteArray& name : names) {
        name = input.TakePiece();
        if (name.isEmpty())
            name = QByteArrayLiteral("none");
    }
    names[0].prepend('/');
    names[1].prepend('/');
    const QByteArray root = KernelEscaped(names[0]);
    const QByteArray mountPoint = KernelEscaped(names[1]);
    const QByteArray fsType = KernelEscaped(names[2]);
    const QByteArray source = KernelEscaped(names[3]);

    const QByteArray line = QByteArray::number(id) + " 1 " + QByteArray::number(major) + ':' +
                            QByteArray::number(minor) + ' ' + root + ' ' + mountPoint +
                            " rw,relatime shared:1 - " + fsType + ' ' + source + " rw\n";
    const QList<MountEntry> mounts = ParseMountInfo(line);
    FUZZ_CHECK(mounts.size() == 1);
    const MountEntry& mount = mounts.first();
    FUZZ_CHECK(mount.mountId == id && mount.major == major && mount.minor == minor);
    FUZZ_CHECK(mount.root == DecodePath(names[0]));
    FUZZ_CHECK(mount.mountPoint == DecodePath(names[1]));
    FUZZ_CHECK(mount.fsType == DecodePath(names[2]));
    FUZZ_CHECK(mount.source == DecodePath(names[3]));

    const QByteArray text = input.All();
    FUZZ_CHECK(ParseMountInfo(text).size() <= text.count('\n') + 1);
    return 0;
}
