#pragma once

#include <httplib.h>

#include <filesystem>

namespace dravenka::server {

// Serves the browser build under /play/ from `folder`: the page (/play/ is
// index.html) and the files it loads. Only plain file names of the known
// types are served; a browser that takes gzip gets the .gz copy beside a
// file when there is one. Every answer must be revalidated (the names stay
// the same from one build to the next), which an ETag makes cheap.
void addPlayFiles(httplib::Server& http, const std::filesystem::path& folder);

}  // namespace dravenka::server
