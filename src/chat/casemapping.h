#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Channel names and nicknames are the same whatever their case, by the rule the server names as
// CASEMAPPING in its 005 (RPL_ISUPPORT) lines:
//   ascii           A-Z are a-z
//   rfc1459         as ascii, and []\~ are {}|^ (the default: a server that names none)
//   strict-rfc1459  as ascii, and []\ are {}|
// Characters beyond ASCII are compared as they are under each.
namespace chat {

enum class CaseMapping { Ascii, Rfc1459, StrictRfc1459 };

// The mapping a 005 line announces, from its parameters (the nickname first, then tokens such
// as "CASEMAPPING=ascii", then the trailing text); none when it announces none. A value this
// program does not know counts as rfc1459, as does "-CASEMAPPING", which withdraws it.
std::optional<CaseMapping> caseMappingOf(const QStringList &isupportParameters);

// The name in its folded form: what two names the server takes for one have in common.
QString foldCase(QStringView name, CaseMapping mapping);

bool sameName(QStringView a, QStringView b, CaseMapping mapping);

} // namespace chat
