/*
 * Implements the command line's progress view on standard error in three styles. None shows
 * nothing, Plain writes status and progress lines as they come, and Bar keeps one line redrawn in
 * place. Every report updates counters (files done, bytes copied, the current file or status) and
 * then calls Redraw, which throttles the bar and fits BarText to the terminal width. Most reports
 * also call the poll callback, so a command can react to stop signals mid-copy. Pause, Message and
 * Finish clear the bar before other output so text never lands on top of it.
 */
#include "cli/TerminalProgress.h"

#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"

namespace quorvel {

namespace {

// Redraws closer together than this are skipped unless forced.
constexpr qint64 kRedrawMs = 100;

// A compact size for the bar: "0 B", "512 KB", "12.3 MB".
QString BarBytes(qint64 bytes) {
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(qMax<qint64>(bytes, 0));
    int unit = 0;
    // Divides by 1024 until below 1024 or at TB. For example, 1536 gives "1.5 KB", 150000 gives
    // "146 KB" (no decimal from 100 up) and 512 gives "512 B".
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return (unit == 0 || value >= 100 ? QString::number(qRound64(value))
                                      : QString::number(value, 'f', 1)) +
           QLatin1Char(' ') + QLatin1String(units[unit]);
}

// 3725 seconds gives "1:02:05"; 125 gives "2:05".
QString Duration(qint64 seconds) {
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Code points in these ranges count as two terminal columns, all others as one.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The end of a text that fits into columns, with "…" in front when cut.
QString TailFitting(const QString& text, int columns) {
    if (DisplayWidth(text) <= columns)
        return text;
    const QList<uint> points = text.toUcs4();
    // Walks back from the end, keeping characters while they fit beside the ellipsis. For "abcdef"
    // in 4 columns it keeps "def", giving "…def", which is 4 wide.
    int width = 1; // the "…"
    qsizetype first = points.size();
    while (first > 0) {
        const int w = IsWide(char32_t(points[first - 1])) ? 2 : 1;
        if (width + w > columns)
            break;
        width += w;
        --first;
    }
    QString tail;
    for (qsizetype i = first; i < points.size(); ++i)
        tail += QString::fromUcs4(reinterpret_cast<const char32_t*>(&points[i]), 1);
    return QStringLiteral("…") + tail;
}

// The start of a text that fits into columns.
QString HeadFitting(const QString& text, int columns) {
    QString head;
    int width = 0;
    // Stops at the first character that would overflow, so "中文字" in 3 columns gives just "中" (2
    // wide).
    for (const char32_t point : text.toUcs4()) {
        const int w = IsWide(point) ? 2 : 1;
        if (width + w > columns)
            break;
        width += w;
        head += QString::fromUcs4(&point, 1);
    }
    return head;
}

} // namespace

int DisplayWidth(const QString& text) {
    int width = 0;
    for (const uint c : text.toUcs4())
        width += IsWide(char32_t(c)) ? 2 : 1;
    return width;
}

TerminalProgress::TerminalProgress(ProgressStyle style, std::function<void()> poll)
    : style_(style), poll_(std::move(poll)) {
    sinceStart_.start();
    sinceDrawn_.start();
}

// Runs Finish, so a drawn bar is wiped even when the command leaves through an exception.
TerminalProgress::~TerminalProgress() {
    Finish();
}

void TerminalProgress::Poll() {
    if (poll_)
        poll_();
}

void TerminalProgress::ShowProgressLine(const QString& text) {
    if (style_ == ProgressStyle::Plain)
        WriteLine(ConsoleStream::Err, text);
    Poll();
}

void TerminalProgress::SetStatusText(const QString& text) {
    // A repeated status is ignored. A new one is written as a line in Plain and forces a bar
    // redraw past the throttle.
    if (text == status_)
        return;
    status_ = text;
    if (style_ == ProgressStyle::Plain)
        WriteLine(ConsoleStream::Err, text);
    Redraw(true);
}

void TerminalProgress::ResetOverallProgress() {
    position_ = 0;
    Redraw();
}

void TerminalProgress::SetOverallMaximum(int n) {
    maximum_ = qMax(n, 0);
    position_ = 0;
    // Starting a new total also zeroes the byte counters and restarts the timer, so rate and time
    // left measure only from this call.
    bytesBefore_ = bytesNow_ = copySize_ = 0;
    sinceStart_.restart();
    Redraw(true);
}

void TerminalProgress::StepOverallProgress() {
    ++position_;
    Redraw();
    Poll();
}

void TerminalProgress::StepFileBar() {
    Redraw();
    Poll();
}

void TerminalProgress::ClearProgressLines() {
    fileName_.clear();
    Redraw();
}

void TerminalProgress::ShowFileName(const QString& path) {
    fileName_ = path;
    Redraw();
}

void TerminalProgress::ShowCopyProgress(qint64 done, qint64 size) {
    // A byte count lower than the last one means a new copy restarted from zero, so the previous
    // copy's last reported count moves into bytesBefore_.
    if (done < bytesNow_) // the next copy has begun
        bytesBefore_ += bytesNow_;
    bytesNow_ = done;
    copySize_ = size;
    Redraw();
    Poll();
}

QString TerminalProgress::BarText(int columns) const {
    const qint64 bytes = bytesBefore_ + bytesNow_;
    const qint64 ms = qMax<qint64>(sinceStart_.elapsed(), 1);
    const QString files = QStringLiteral("%1/%2 个文件").arg(position_).arg(maximum_);
    QString left = QStringLiteral("剩余 ");
    // The rest of the copy at hand at the rate so far, then the files still
    // to come at the pace of those done.
    const bool copying = bytesNow_ < copySize_;
    // Elapsed time is clamped to at least 1 ms to avoid dividing by zero. Example: 10 s in, 4 of
    // 10 files done and one copying gives 5 files left, so 10000*5/4 = 12500 ms. With 1 MB of a 2
    // MB copy left at 500000 B/s it adds 2000 ms, and the bar shows "0:14".
    const qint64 rate = bytes * 1000 / ms;
    const int filesLeft = maximum_ - position_ - (copying ? 1 : 0);
    if (position_ > 0 && filesLeft >= 0 && (!copying || rate > 0)) {
        qint64 leftMs = ms * filesLeft / position_;
        if (copying)
            leftMs += (copySize_ - bytesNow_) * 1000 / rate;
        left += Duration(leftMs / 1000);
    } else {
        left += QStringLiteral("--:--");
    }
    // The last column stays free (a terminal wraps a line that fills it).
    const int limit = qMax(1, columns - 1);
    // A narrow line gives up the bytes and the rate first, then the time left.
    const QString sep = QStringLiteral("  ");
    QString stats =
        files + sep + BarBytes(bytes) + sep + BarBytes(rate) + QStringLiteral("/s") + sep + left;
    if (DisplayWidth(stats) > limit)
        stats = files + sep + left;
    if (DisplayWidth(stats) > limit)
        stats = HeadFitting(files, limit);
    // Then the bar narrows, and goes when too little of it is left.
    const int barWidth = qMin(20, limit - DisplayWidth(stats) - 3);
    QString text = stats;
    if (barWidth >= 5) {
        // With maximum 10, position 4 and a 20-wide bar, 8 cells are '#'. A zero maximum leaves
        // the bar empty.
        const int filled = maximum_ > 0 ? int(qint64(position_) * barWidth / maximum_) : 0;
        text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
               QString(barWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") + stats;
    }
    const QString about = fileName_.isEmpty() ? status_ : LogText(fileName_);
    // The 2 is the separator in front of the name, which is only added when more than 8 columns
    // remain.
    const int room = limit - DisplayWidth(text) - 2;
    if (room > 8 && !about.isEmpty())
        text += sep + TailFitting(about, room);
    return text;
}

void TerminalProgress::Redraw(bool now) {
    if (style_ != ProgressStyle::Bar)
        return;
    // Unforced redraws within 100 ms of the last one are dropped, but the first draw always goes
    // through.
    if (!now && drawn_ && sinceDrawn_.elapsed() < kRedrawMs)
        return;
    sinceDrawn_.restart();
    // Not on a terminal (--progress=bar into a file) there is no width to keep.
    const std::optional<int> width = TerminalWidth(ConsoleStream::Err);
    // Without a terminal width, 1000 columns are assumed, so nothing is cut.
    const QString text = BarText(width.value_or(kUnboundedColumns));
    // "\r" returns to the line's start and the escape erases what an earlier, longer text left
    // behind.
    WriteText(ConsoleStream::Err, QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
    drawn_ = true;
}

void TerminalProgress::Pause() {
    if (drawn_)
        WriteText(ConsoleStream::Err, QStringLiteral("\r\x1b[K"));
    drawn_ = false;
}

void TerminalProgress::Message(const QString& line) {
    Pause();
    WriteLine(ConsoleStream::Err, line);
    Redraw(true);
}

void TerminalProgress::Finish() {
    Pause();
    // Only Bar turns into None, so later reports draw nothing; Plain keeps writing its lines.
    style_ = style_ == ProgressStyle::Bar ? ProgressStyle::None : style_;
}

} // namespace quorvel
