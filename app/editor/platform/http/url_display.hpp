#pragma once
// Addresses as the editor shows and logs them: never with the user
// information ("user:password@") an address may carry before its host.

#include <string>
#include <string_view>

namespace tw::editor::http {

// The address with "user:password@" (anything up to the last "@" before the
// host's end) taken out; an address without any is returned as it is.
std::string url_without_user(std::string_view url);

// The text with the user information taken out of every address written in
// it ("scheme://user@host..."), for descriptions that may quote an address.
std::string text_without_url_users(std::string_view text);

}  // namespace tw::editor::http
