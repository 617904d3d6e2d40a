// The tests' own PostgreSQL: it answers on loopback, runs as nobody under
// root, and leaves nothing behind.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>

#include "postgres_server.h"

namespace clicker::ops::testing {
namespace {

TEST(PostgresHarness, StartsAServerOfItsOwnAndRemovesItWhenDropped) {
  if (PostgresServer::FindBinaries().empty() && !std::getenv("CI")) GTEST_SKIP() << "PostgreSQL is not installed";
  std::string error;
  std::unique_ptr<PostgresServer> server = PostgresServer::Start(error);
  ASSERT_TRUE(server) << error;
  const std::filesystem::path folder = server->folder();
  const std::string url = server->NewDatabase();

  PGconn* conn = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  PGresult* result = PQexec(conn, "SELECT current_database(), inet_server_addr()::text");
  ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(result, 0, 0), "test1");
  EXPECT_STREQ(PQgetvalue(result, 0, 1), "127.0.0.1/32");
  PQclear(result);
  PQfinish(conn);

  struct stat st {};
  ASSERT_EQ(stat((folder / "data").c_str(), &st), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, getpwnam("nobody")->pw_uid) << "PostgreSQL refuses to run as root";
  }

  server.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
  PGconn* after = PQconnectdb((url + "?connect_timeout=2").c_str());
  EXPECT_NE(PQstatus(after), CONNECTION_OK) << "the server still answers after it was dropped";
  PQfinish(after);
}

}  // namespace
}  // namespace clicker::ops::testing
