#pragma once

#include <QString>
#include <QStringList>

// The game's user.ini, whose address lines this program owns.
//
// A line's fields are cut at every single space ("a  b" has an empty second field; a tab is no
// separator). An address line has at least one space, a first field "sets" and a second field
// beginning "address_", both ignoring the case of ASCII letters; the rest of the line plays no
// part.
namespace userini {

// True for an address line.
bool isAddressLine(const QString &line);

// The address line written for row n (counted from 0) and its address.
QString addressLine(int n, const QString &address);

// The new file's lines: the old ones in order without empty lines and address lines, then one
// address line per address, in order.
QStringList updatedLines(const QStringList &oldLines, const QStringList &addresses);

// The dialog's test on a chosen path: it ends in "user.ini", in any mix of case.
bool hasUserIniName(const QString &path);

enum class UpdateResult { Updated, NotReadable, EncodingUnknown, NotWritten };

// Rewrites the file at the path with updatedLines(), atomically, in the encoding, mark and line
// end it was read in. A missing file is created with the address lines alone, also through a link
// to a file that has gone; a file that exists but cannot be read, or whose encoding cannot be told
// for sure, is never overwritten.
UpdateResult updateFile(const QString &path, const QStringList &addresses);

} // namespace userini
