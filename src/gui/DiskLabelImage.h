#pragma once

#include <QImage>
#include <QStringList>

namespace quorvel {

// The label is designed as a 221 × 221 image for 96 pixels per inch; its
// size, lines and fonts scale by pixels per inch / 96 like every window.
inline constexpr int kDiskLabelDesignSize = 221;

// The side of the label image at the given pixels per inch.
int DiskLabelSize(int pixelsPerInch);

// The label of a disk: a header band with its number, then seven rows with a
// caption on the left and a value on the right. Without all eight texts (no
// disk chosen yet, or its row could not be read) the image asks the user to
// choose a disk in the list.
QImage DrawDiskLabel(const QStringList& texts, int pixelsPerInch = 96);

} // namespace quorvel
