// Which rows the player's filters leave in the list, and that they follow a row's changes.
#include "scan/server_filter.h"

#include "scan/server_list_model.h"

#include <gtest/gtest.h>

namespace {

using scan::ServerFilter;
using scan::ServerListModel;

probe::ServerRow row(const char *address, const char *name, int players, int maxPlayers,
                     QStringList hostedBy = {})
{
    probe::ServerRow r;
    r.address = QString::fromLatin1(address);
    r.name = QString::fromLatin1(name) + QChar(0) + QStringLiteral("hidden");
    r.gameMode = QStringLiteral("Dogfight");
    r.level = QStringLiteral("Canyon Run");
    r.players = QString::number(players);
    r.maxPlayers = QString::number(maxPlayers);
    r.pingMs = 10;
    r.hostedBy = std::move(hostedBy);
    return r;
}

QStringList shownAddresses(const ServerFilter &filter)
{
    QStringList addresses;
    for (int i = 0; i < filter.rowCount(); ++i)
        addresses << filter.index(i, 0).data(ServerListModel::TagRole).toString();
    return addresses;
}

struct Filters {
    bool hideEmpty;
    bool hideFull;
    const char *text;
    QStringList shown;
};

TEST(ServerFilter, HidesEmptyAndFullGamesAndMatchesTheTextInAnyCase)
{
    ServerListModel model;
    model.append(row("127.0.0.1", "Empty Sky", 0, 8));
    model.append(row("127.0.0.2", "Half Full", 4, 8, {"Falcon"}));
    model.append(row("10.1.2.3", "Packed", 8, 8));
    model.append(row("10.1.2.4", "No Limit", 5, 0));
    model.flush();

    const Filters cases[] = {
        {false, false, "", {"127.0.0.1", "127.0.0.2", "10.1.2.3", "10.1.2.4"}},
        {true, false, "", {"127.0.0.2", "10.1.2.3", "10.1.2.4"}},
        {false, true, "", {"127.0.0.1", "127.0.0.2", "10.1.2.4"}},
        {true, true, "", {"127.0.0.2", "10.1.2.4"}},
        {false, false, "half", {"127.0.0.2"}},             // the name
        {false, false, "  FALCON ", {"127.0.0.2"}},        // "Hosted by", spaces around
        {false, false, "10.1.", {"10.1.2.3", "10.1.2.4"}}, // the address
        {false, false, "canyon", {"127.0.0.1", "127.0.0.2", "10.1.2.3", "10.1.2.4"}},
        {false, false, "hidden", {}}, // the padding after a name is not shown, so not matched
        {true, true, "packed", {}},
    };
    ServerFilter filter;
    filter.setSourceModel(&model);
    for (const Filters &c : cases) {
        filter.setHideEmpty(c.hideEmpty);
        filter.setHideFull(c.hideFull);
        filter.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(shownAddresses(filter), c.shown)
            << c.hideEmpty << c.hideFull << " '" << c.text << "'";
    }
}

TEST(ServerFilter, RowThatChangesComesAndGoes)
{
    ServerListModel model;
    model.append(row("127.0.0.1", "Sky", 0, 8));
    model.flush();
    ServerFilter filter;
    filter.setSourceModel(&model);
    filter.setHideEmpty(true);
    filter.setHideFull(true);
    EXPECT_EQ(filter.rowCount(), 0);
    model.update(row("127.0.0.1", "Sky", 3, 8));
    EXPECT_EQ(filter.rowCount(), 1);
    model.update(row("127.0.0.1", "Sky", 8, 8));
    EXPECT_EQ(filter.rowCount(), 0);
}

} // namespace
