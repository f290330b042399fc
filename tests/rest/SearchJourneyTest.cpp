// Searches that ignore case for every letter of German text, through the real server, on SQLite and on
// MariaDB alike: a user looks for "über", "ÜBER" and "MÜLLER" in the clients list, the clients pick list of
// the recording clients and the users list, and each finds the same rows on either database. Accents count
// as written: "uber" finds no "Über".
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "server/jsonrpc/Controller.JSONRPC.h"
#include "tests/rest/RestTestSupport.h"

namespace search_journey_test {

using resttest::Answer;
using resttest::Json;
using resttest::Key;

using Names = std::vector<std::string>;

// The text percent-encoded for a query string, every byte outside the unreserved ones.
std::string Encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The values of `field` in the rows of an answer, sorted (the databases sort names by their own collations).
Names Column(const Json& rows, const std::string& field) {
  Names names;
  if (rows.is_array())
    for (const auto& row : rows) names.push_back(row.value(field, std::string()));
  std::sort(names.begin(), names.end());
  return names;
}

class SearchJourney : public resttest::RestAndRpcServerTest {
 protected:
  void Seed() override {
    RestServerTest::Seed();
    int n = 60;
    for (const char* name : {"Überseehandel GmbH", "Müller & Söhne", "MÜLLER Bau", "Uberweg KG", "Büro Nord"}) {
      ovtest::Exec(*db_,
                   "insert into clients (client_nr, clientname, clientid, active, creator_nr)"
                   " values (:C, :N, :ID, 1, :U)",
                   {{"C", Key('C', ++n)}, {"N", std::string(name)}, {"ID", n}, {"U", resttest::kAdmin}});
    }
    ovtest::Exec(*db_,
                 "insert into users (user_nr, firstname, lastname, shortcut, persnr, loginmode, active, admin,"
                 " securitylevel) values (:U, 'Jörg', 'MÜLLER', 'JM', 7, 3, 1, 0, 0)",
                 {{"U", Key('D', 61)}});
  }
};

TEST_P(SearchJourney, UmlautsAndCapitalsFindTheSameRowsOnEveryDatabase) {
  const std::string admin = Login("ADMIN", "admin1");
  ASSERT_FALSE(admin.empty());

  const Names uebersee{"Überseehandel GmbH"};
  const Names mueller{"MÜLLER Bau", "Müller & Söhne"};
  const struct {
    const char* text;
    Names clients;
  } searches[] = {
      {"über", uebersee},      {"ÜBER", uebersee},       {"Über", uebersee},
      {"MÜLLER", mueller},     {"müller", mueller},      {"SÖHNE", {"Müller & Söhne"}},
      {"büro", {"Büro Nord"}}, {"uber", {"Uberweg KG"}}, {"strasse", {}},
  };
  for (const auto& search : searches) {
    SCOPED_TRACE(search.text);
    // The clients list, with the count of all matches.
    const Answer list = Get("/api/clients?visibility=2&clientname=" + Encoded(search.text), admin);
    ASSERT_EQ(list.status, 200) << list.body;
    EXPECT_EQ(Column(list.json, "clientname"), search.clients);
    EXPECT_EQ(list.header("ov-total-count"), std::to_string(search.clients.size()));
    // The recording clients' pick list.
    const Json picked = Rpc(admin, "SearchClients", Json::array({search.text, 10}));
    ASSERT_TRUE(picked.contains("result")) << picked.dump();
    EXPECT_EQ(Column(picked["result"], "clientname"), search.clients);
  }

  // Another list, another service: the users by name.
  for (const char* text : {"MÜLLER", "müller", "JÖRG"}) {
    SCOPED_TRACE(text);
    const Answer users = Get(std::string("/api/users?visibility=2&username=") + Encoded(text), admin);
    ASSERT_EQ(users.status, 200) << users.body;
    EXPECT_EQ(Column(users.json, "lastname"), Names{"MÜLLER"});
  }
}

OV_INSTANTIATE_BACKENDS(SearchJourney);

}  // namespace search_journey_test
