// The tests' private PostgreSQL cluster. ctest's fixture pg_cluster starts it
// with scripts/pg-test-cluster in the folder MRV_TEST_PG_DIR names (in the test
// build) before the first test that uses it, and stops it after the last one;
// the script leaves the cluster's URI in that folder's file "uri".
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

// The cluster's folder (ctest gives it to the tests that use the cluster).
inline std::string pgTestDir() {
  const char* dir = std::getenv("MRV_TEST_PG_DIR");
  return dir ? dir : "";
}

// The URI to reach it: MRV_TEST_PG_URI when set (another server), else the
// one the cluster's start left; empty when there is no cluster.
inline std::string pgTestUri() {
  if (const char* uri = std::getenv("MRV_TEST_PG_URI"); uri && *uri) return uri;
  if (pgTestDir().empty()) return {};
  std::ifstream file(pgTestDir() + "/uri");
  std::string uri;
  std::getline(file, uri);
  return uri;
}

// What a test says when it skips its PostgreSQL cases for want of a cluster.
inline std::string pgTestMissing() {
  if (pgTestDir().empty())
    return "PostgreSQL cases SKIPPED: MRV_TEST_PG_DIR is not set; run the tests through ctest, whose fixture "
           "pg_cluster starts the private cluster";
  return "PostgreSQL cases SKIPPED: no cluster was started in " + pgTestDir() +
         " (PostgreSQL's server binaries missing? apt-get install postgresql; see the test pg_cluster_start)";
}

}  // namespace testsupport
