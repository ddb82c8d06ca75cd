/*
 * Serves files over TLS on the loopback interface and misbehaves on request: slow, stalled, held
 * or cut replies. One thread accepts connections and gives each its own thread, which does the
 * handshake and then answers requests until one of them ends the connection. A reply comes from
 * the files put in memory, else from the root directory, shaped by the behaviour set for its path
 * or the default one. One mutex guards the files, behaviours, hit counts and connection list.
 * Stopping wakes and joins every thread; starting again keeps the port, certificate, files and
 * counts.
 */
#include "test-tools/https/fake_https_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace tw::testing {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The OpenSSL error queue is not read, so the message names just the step that failed.
[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("fake HTTPS server: ") + what); }

// The free function is part of the type, so the pointers need no stored deleter. It must return
// void, which is why the BIO pointer uses BIO_free_all and not BIO_free, which returns an int.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The data pointer leads into the BIO's own buffer, which is not zero-terminated, so the text is
// copied by its size while the BIO still lives.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The certificate is passed as both issuer and subject because it signs itself. The key
// identifiers are worked out from what it already holds, so the public key must be set before they
// are added.
void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) fail("certificate extension refused");
  // X509_add_ext stores a copy at the end of the list, so this one still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and
// localhost, valid for a day. Answers {certificate PEM, key PEM}.
std::pair<std::string, std::string> make_certificate() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation failed");
  X509Ptr cert(X509_new());
  if (!cert) fail("out of memory");
  // Versions count from zero: 2 means X.509 v3, the first version that has extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random bytes");
  // With the top bit clear the number stays positive within its 16 bytes; otherwise its encoding
  // would need a leading zero byte.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting a minute in the past keeps a small clock difference from making the certificate not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 60 * 60);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tarnwick tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  // It is its own root: the test trusts exactly this certificate.
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_subject_key_identifier, "hash");
  // Copies the subject key identifier added just above, so the two calls cannot be swapped.
  add_extension(cert.get(), NID_authority_key_identifier, "keyid:always");
  add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // Comes last because the signature covers every field set before it.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("signing failed");

  BioPtr cert_bio(BIO_new(BIO_s_mem()));
  BioPtr key_bio(BIO_new(BIO_s_mem()));
  if (!cert_bio || !key_bio) fail("out of memory");
  if (PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1) fail("certificate not written");
  // No cipher is given, so the key is written unencrypted and loads without a password.
  if (PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("key not written");
  }
  return {bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

// Answers -1 for anything that is not a hex digit, which makes the caller refuse the path.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file under `root` that the URL path names, or nothing. Decoding comes
// first so an encoded "." or "/" is judged like a plain one; every segment
// must be an ordinary name, and the resolved file (links followed) must
// still lie inside the root.
std::optional<std::filesystem::path> file_under(const std::filesystem::path& root, std::string_view url_path) {
  std::string decoded;
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    char c = url_path[i];
    if (c == '%') {
      // Both digits must be present: "/a%2" has size 4 with the percent sign at 2, so 2 + 2 >= 4
      // refuses it.
      if (i + 2 >= url_path.size()) return std::nullopt;
      const int hi = hex_value(url_path[i + 1]);
      const int lo = hex_value(url_path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2e" gives 2 * 16 + 14 = 46, a dot. Decoding happens once, so "%252e" becomes the plain
      // name "%2e".
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A zero byte would cut the name short in system calls, and a backslash separates directories
    // on some platforms.
    if (c == '\0' || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  if (decoded.empty() || decoded.front() != '/') return std::nullopt;
  std::filesystem::path relative;
  std::size_t start = 1;
  // The bound includes the size itself, so a trailing slash yields one last empty segment. Empty
  // segments are skipped: "/a//b/" names the same file as "/a/b".
  while (start <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', start), decoded.size());
    const std::string_view segment(decoded.data() + start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    if (!segment.empty()) relative /= std::string(segment);
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  std::error_code ec;
  // The root is resolved too, so that a link in its own path does not make every file look as if
  // it lay outside.
  const auto base = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  // Fails when the path does not exist, so missing files leave here as well.
  const auto file = std::filesystem::canonical(base / relative, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  // Compares whole path components, not characters: with a root "/srv/files", a file in
  // "/srv/files2" differs in its second name and is refused.
  const auto [root_end, file_it] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  if (root_end != base.end()) return std::nullopt;
  return file;
}

// An empty file gives an empty vector, not nothing, so it is answered as found.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Shared by the connection list and the thread itself, so it outlives its removal from the list.
// The thread must be joined before the last owner lets go, as destroying a joinable thread ends
// the program.
struct Connection {
  std::thread thread;
  int fd = -1;  // under the server's mutex; -1 once the socket is closed
  bool done = false;
};

}  // namespace

struct FakeHttpsServer::Impl {
  // Set once, before the first thread starts, and therefore read without the mutex.
  std::optional<std::filesystem::path> root;
  // Zero lets the system choose; listen() then stores the real port.
  std::uint16_t port = 0;
  std::string certificate;
  ssl::context tls{ssl::context::tls_server};
  asio::io_context io;  // sockets only: every connection runs on its own thread

  mutable std::mutex mutex;
  std::condition_variable stopping_changed;
  bool stopping = false;
  // Never cleared, so later holds pass at once, even after a restart.
  bool released = false;  // release_held()
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, Behaviour> behaviours;
  Behaviour default_behaviour;
  // Counts every request answered, including those for paths that have no file.
  std::map<std::string, std::size_t> hit_counts;
  std::size_t hit_total = 0;
  std::condition_variable hit_seen;  // a request was counted

  std::unique_ptr<tcp::acceptor> acceptor;
  std::thread accept_thread;
  std::vector<std::shared_ptr<Connection>> connections;

  // Waits up to `duration`, or until stop(); answers false when stopping.
  bool pause(std::chrono::steady_clock::duration duration) {
    // wait_for gives the predicate's value, so a stop during the pause ends it early with false.
    std::unique_lock lock(mutex);
    return !stopping_changed.wait_for(lock, duration, [&] { return stopping; });
  }

  // Waits for release_held() or stop(); answers false when stopping.
  bool hold() {
    std::unique_lock lock(mutex);
    stopping_changed.wait(lock, [&] { return stopping || released; });
    return !stopping;
  }

  void wait_for_stop() {
    std::unique_lock lock(mutex);
    stopping_changed.wait(lock, [&] { return stopping; });
  }

  void listen() {
    acceptor = std::make_unique<tcp::acceptor>(io);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor->open(endpoint.protocol());
    // Lets a restart bind the same port while old connections still linger in the system.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
    port = acceptor->local_endpoint().port();
    {
      std::lock_guard lock(mutex);
      // Must be cleared before the thread starts, or the accept loop would see the old stop and
      // return.
      stopping = false;
    }
    accept_thread = std::thread([this] { accept_loop(); });
  }

  void accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(io);
      acceptor->accept(socket, ec);
      // Taken only after accept returns, since halt() needs the mutex to wake a blocked accept.
      std::lock_guard lock(mutex);
      // Tested before the error, because halt() itself makes accept fail. A socket accepted at
      // that moment is closed by its destructor.
      if (stopping) return;
      reap_finished();
      if (ec) {
        // Out of descriptors or the like: do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      auto connection = std::make_shared<Connection>();
      // The descriptor is noted before the socket moves into the thread.
      connection->fd = socket.native_handle();
      // The mutex is held until the connection is in the list, and serve() needs it to mark itself
      // done, so a very short connection cannot finish before its thread is stored.
      connection->thread = std::thread([this, connection, s = std::move(socket)]() mutable {
        serve(std::move(s), *connection);
      });
      connections.push_back(std::move(connection));
    }
  }

  // Under the mutex.
  void reap_finished() {
    for (auto it = connections.begin(); it != connections.end();) {
      // The flag is set in the last locked section of serve(), so this join does not wait on the
      // mutex held here.
      if ((*it)->done) {
        (*it)->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  void halt() {
    std::vector<std::shared_ptr<Connection>> running;
    {
      std::lock_guard lock(mutex);
      // No acceptor means the server is already stopped, so a second stop, or the destructor after
      // one, does nothing.
      if (!acceptor) return;
      stopping = true;
      // shutdown() wakes a thread blocked in accept/read/write on the socket
      // without racing its owner for the descriptor.
      ::shutdown(acceptor->native_handle(), SHUT_RDWR);
      for (auto& c : connections) {
        if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
      }
      // The list is taken out so the joins below run without the mutex, which each serve() needs
      // to finish.
      running.swap(connections);
    }
    stopping_changed.notify_all();
    accept_thread.join();
    for (auto& c : running) c->thread.join();
    boost::system::error_code ignored;
    // Closed once the accept thread is gone, so that nothing else uses the descriptor. The reset
    // then marks the server as stopped for start().
    acceptor->close(ignored);
    acceptor.reset();
  }

  struct Answer {
    unsigned status = 404;
    std::vector<std::uint8_t> body;
    Behaviour behaviour;
  };

  // Counts the hit and copies what it needs under the mutex, so a later put() cannot change a
  // reply being sent. A path with its own behaviour of status 503 and no file answers 503 with an
  // empty body; the same status as the default leaves a missing file at 404.
  Answer answer_for(const std::string& path) {
    Answer answer;
    std::optional<std::vector<std::uint8_t>> body;
    bool own_behaviour = false;
    {
      std::lock_guard lock(mutex);
      ++hit_total;
      ++hit_counts[path];
      const auto b = behaviours.find(path);
      own_behaviour = b != behaviours.end();
      answer.behaviour = own_behaviour ? b->second : default_behaviour;
      if (const auto f = files.find(path); f != files.end()) body = f->second;
    }
    hit_seen.notify_all();
    // Disk reading stays outside the mutex. A file put in memory hides one of the same path under
    // the root.
    if (!body && root) {
      if (const auto file = file_under(*root, path)) body = read_file(*file);
    }
    if (answer.behaviour.body_override) body = answer.behaviour.body_override;
    // Nothing there: a 404 unless the path was told to answer otherwise.
    answer.status = body || own_behaviour ? answer.behaviour.status : 404;
    answer.body = body.value_or(std::vector<std::uint8_t>{});
    return answer;
  }

  using Stream = ssl::stream<tcp::socket>;

  // Sends `bytes`, trickled when the behaviour asks; false when the
  // connection broke or the server stops.
  bool send_body_bytes(Stream& stream, std::span<const std::uint8_t> bytes, const Behaviour& behaviour, bool chunked) {
    std::size_t piece = bytes.size();
    std::chrono::nanoseconds gap{0};
    if (behaviour.bytes_per_second > 0) {
      // About twenty pieces a second: 1000 bytes per second gives pieces of 50 and a gap of 50 ms.
      // Below 20 the piece is held at one byte and the gap grows; at high rates the piece stops at
      // 16 KiB and the gap shrinks.
      piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(behaviour.bytes_per_second / 20, 1, 16 * 1024));
      gap = std::chrono::nanoseconds(static_cast<std::int64_t>(piece * 1'000'000'000ULL / behaviour.bytes_per_second));
    } else if (chunked) {
      piece = 16 * 1024;
    }
    boost::system::error_code ec;
    // An empty body sends nothing here. That matters when chunked, where a chunk of size zero
    // would end the body.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const auto part = bytes.subspan(at, std::min(piece, bytes.size() - at));
      if (chunked) {
        char size_line[32];
        // Chunk sizes are hexadecimal: 16384 bytes are announced as "4000".
        const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
        asio::write(stream, asio::buffer(size_line, static_cast<std::size_t>(n)), ec);
        if (!ec) asio::write(stream, asio::buffer(part.data(), part.size()), ec);
        if (!ec) asio::write(stream, asio::buffer("\r\n", 2), ec);
      } else {
        asio::write(stream, asio::buffer(part.data(), part.size()), ec);
      }
      if (ec) return false;
      // No pause follows the last piece, so the end of the reply is not delayed.
      if (gap.count() > 0 && at + part.size() < bytes.size() && !pause(gap)) return false;
    }
    return true;
  }

  // One request; false when the connection must end.
  bool respond(Stream& stream, const http::request<http::empty_body>& request) {
    const std::string target(request.target());
    // The query plays no part in the lookup: "/a?b=1" is served, and counted, as "/a".
    const std::string path = target.substr(0, target.find('?'));
    const bool head_only = request.method() == http::verb::head;
    Answer answer = answer_for(path);
    const Behaviour& behaviour = answer.behaviour;
    if (request.method() != http::verb::get && !head_only) {
      answer.status = 405;
      answer.body.clear();
    }
    // Not a byte is sent; the client is left waiting until the server stops.
    if (behaviour.stall) {
      wait_for_stop();
      return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(answer.status))) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    if (behaviour.no_content_length) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      // The full size, even when the reply will be cut or stalled, so the client can tell that
      // bytes are missing.
      head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    const bool keep_alive = request.keep_alive() && !behaviour.cut_after;
    head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    boost::system::error_code ec;
    asio::write(stream, asio::buffer(head), ec);
    if (ec) return false;
    // The head is already out, so the client knows the status and length while it waits for the
    // body.
    if (behaviour.stall_body_after_head && !pause(*behaviour.stall_body_after_head)) return false;
    if (behaviour.hold_body_after_head && !hold()) return false;
    // HEAD gets the same headers as GET but no body, and no closing chunk either.
    if (head_only) return keep_alive;

    std::span<const std::uint8_t> body(answer.body);
    // Wins over cut_after when both are set. A limit beyond the body's size sends the whole body,
    // and a chunked body still lacks its closing chunk, so it never looks complete.
    if (behaviour.stall_after) {
      body = body.first(static_cast<std::size_t>(std::min<std::uint64_t>(*behaviour.stall_after, body.size())));
      if (send_body_bytes(stream, body, behaviour, behaviour.no_content_length)) wait_for_stop();
      return false;
    }
    if (behaviour.cut_after) {
      body = body.first(static_cast<std::size_t>(std::min<std::uint64_t>(*behaviour.cut_after, body.size())));
      // The rest never comes: the socket closes without a TLS close.
      send_body_bytes(stream, body, behaviour, behaviour.no_content_length);
      return false;
    }
    if (!send_body_bytes(stream, body, behaviour, behaviour.no_content_length)) return false;
    // The zero-size chunk marks the end of a chunked body; cut and stalled replies return before
    // it.
    if (behaviour.no_content_length) {
      asio::write(stream, asio::buffer("0\r\n\r\n", 5), ec);
      if (ec) return false;
    }
    return keep_alive;
  }

  // Runs on the connection's own thread. A failed handshake skips the requests but still reaches
  // the closing steps, so the connection gets reaped.
  void serve(tcp::socket socket, Connection& connection) {
    {
      Stream stream(std::move(socket), tls);
      boost::system::error_code ec;
      stream.handshake(ssl::stream_base::server, ec);
      if (!ec) {
        // Kept across requests, because one read may already hold the start of the next request.
        boost::beast::flat_buffer buffer;
        for (;;) {
          // A parser handles a single message, so each request gets a new one.
          http::request_parser<http::empty_body> parser;
          parser.header_limit(64 * 1024);
          http::read(stream, buffer, parser, ec);
          if (ec) break;
          if (!respond(stream, parser.get())) break;
        }
      }
      // Closing and clearing the descriptor happen under one lock; otherwise halt() could shut
      // down a number the system had already given to another socket.
      std::lock_guard lock(mutex);
      boost::system::error_code ignored;
      stream.lowest_layer().close(ignored);
      connection.fd = -1;
      connection.done = true;
    }
  }
};

FakeHttpsServer::FakeHttpsServer(std::optional<std::filesystem::path> root, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  impl_->port = port;
  // Made once per server, so a client's trust in it survives stop() and start().
  auto [certificate, key] = make_certificate();
  impl_->certificate = certificate;
  impl_->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
  impl_->tls.use_certificate_chain(asio::buffer(certificate));
  impl_->tls.use_private_key(asio::buffer(key), ssl::context::pem);
  // Comes last, since connections may arrive at once and use the TLS context.
  impl_->listen();
}

FakeHttpsServer::~FakeHttpsServer() { impl_->halt(); }

std::uint16_t FakeHttpsServer::port() const { return impl_->port; }

std::string FakeHttpsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::string FakeHttpsServer::certificate_pem() const { return impl_->certificate; }

void FakeHttpsServer::write_certificate(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << impl_->certificate;
  // Closing before the check lets a failed flush show up as an error too.
  out.close();
  if (!out) throw std::runtime_error("fake HTTPS server: cannot write " + file.string());
}

// Also drops the path's own behaviour, so one meant for the new file has to be set afterwards.
// Paths are matched as the client sends them, without percent-decoding.
void FakeHttpsServer::put(const std::string& path, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[path] = std::move(bytes);
  impl_->behaviours.erase(path);
}

void FakeHttpsServer::put(const std::string& path, const std::string& text) {
  put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The path's behaviour stays, and a file under the root may show through again.
void FakeHttpsServer::remove(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->files.erase(path);
}

// Replaces the earlier behaviour whole. A request already being answered keeps the copy it took.
void FakeHttpsServer::set_behaviour(const std::string& path, Behaviour behaviour) {
  std::lock_guard lock(impl_->mutex);
  impl_->behaviours[path] = std::move(behaviour);
}

void FakeHttpsServer::set_default_behaviour(Behaviour behaviour) {
  std::lock_guard lock(impl_->mutex);
  impl_->default_behaviour = std::move(behaviour);
}

// The default behaviour is left as it is.
void FakeHttpsServer::clear_behaviours() {
  std::lock_guard lock(impl_->mutex);
  impl_->behaviours.clear();
}

void FakeHttpsServer::release_held() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that a thread about to wait in hold() cannot miss it.
    impl_->released = true;
  }
  impl_->stopping_changed.notify_all();
}

std::size_t FakeHttpsServer::hits(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->hit_counts.find(path);
  return it != impl_->hit_counts.end() ? it->second : 0;
}

bool FakeHttpsServer::wait_for_hits(const std::string& path, std::size_t count,
                                    std::chrono::steady_clock::duration limit) const {
  std::unique_lock lock(impl_->mutex);
  // A request for any path wakes this, so the path's own count is tested each time. Earlier hits
  // count too: if there were enough already, it returns at once.
  return impl_->hit_seen.wait_for(lock, limit, [&] {
    const auto it = impl_->hit_counts.find(path);
    return it != impl_->hit_counts.end() && it->second >= count;
  });
}

std::size_t FakeHttpsServer::total_hits() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hit_total;
}

void FakeHttpsServer::stop() { impl_->halt(); }

void FakeHttpsServer::start() {
  // Does nothing while the server runs.
  if (!impl_->acceptor) impl_->listen();
}

}  // namespace tw::testing
