#pragma once

#include "http_server.h"

#include <filesystem>
#include <string_view>

namespace dravenka::server {

// The answer to /play/<name> from `folder`, where the browser build lies: the page
// (an empty name is index.html) and the files it loads. Only plain file names of the
// known types are served; a browser that takes gzip gets the .gz copy beside a file
// when there is one. Every answer must be revalidated (the names stay the same from
// one build to the next), which an ETag makes cheap.
HttpResponse playFile(const std::filesystem::path& folder, std::string_view name, const HttpRequest& request);

}  // namespace dravenka::server
