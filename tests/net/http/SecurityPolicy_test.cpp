// The security policy's decisions on trusts built from test certificates: the system-store
// mode, certificate and public-key pinning, domain names, and the policy's own state.
#include "net/http/NKSecurityPolicy.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "net/http/NKHTTPSessionManager.h"
#include "platform/crypto/Trust.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "tests/net/http/ArchiveEditing.h"
#include "tests/support/TestCertificates.h"

using net::NKHTTPSessionManager;
using net::NKSecurityPolicy;
using net::NKSSLPinningMode;
using testsupport::TestIdentity;

namespace {

using IdentityRef = std::shared_ptr<TestIdentity>;

// DER bytes of an identity's certificate, the form pinned certificates take.
Ref<fd::Data> derOf(const IdentityRef& id) { return fd::Data::create(id->der()); }

// Certificates for the cases: a root known to the "system" store with a leaf it issued, a
// self-signed leaf and a second, unrelated self-signed leaf.
struct Pki {
  // The root is made with its second argument true and issues the "issued" leaf; "selfSigned" and
  // "stranger" share the host name but are separate identities.
  IdentityRef ca = TestIdentity::selfSigned("Policy Test Root", true);
  IdentityRef issued = ca->issue("localhost");
  IdentityRef selfSigned = TestIdentity::selfSigned("localhost");
  IdentityRef stranger = TestIdentity::selfSigned("localhost");
  std::filesystem::path systemStore;

  Pki() {
    // A hashed anchor folder standing in for the system's, holding only the test root.
    systemStore = std::filesystem::temp_directory_path() /
                  ("nk-policy-anchors-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(systemStore);
    char name[32];
    // OpenSSL looks up anchors in a hashed directory by file name: the subject-name hash as eight
    // hex digits plus ".0".
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca->certificate()));
    std::ofstream(systemStore / name) << ca->pem();
  }
  // The folder goes away with the Pki, so each test's anchors are its own.
  ~Pki() { std::filesystem::remove_all(systemStore); }

  // The trust a connection to a server presenting `leaf` (and its issuers) would carry.
  Ref<crypto::Trust> serverTrust(const IdentityRef& leaf) const {
    // The chain lists the leaf first, then each issuer up to the top, in the order a server
    // presents them.
    std::vector<Ref<crypto::Certificate>> chain{crypto::Certificate::createWithDER(leaf->der())};
    for (auto i = leaf->issuer(); i; i = i->issuer()) chain.push_back(crypto::Certificate::createWithDER(i->der()));
    auto trust = crypto::Trust::create(chain, {crypto::Policy::ssl(true, rt::String("localhost"))});
    // Anchors come only from the temporary folder, so the test root is the only certificate the
    // store check trusts.
    trust->setSystemAnchorDirectory(systemStore.string());
    return trust;
  }
};

// Wraps the DER data of each identity into an array, keeping the given order.
Ref<fd::Array> certificates(std::initializer_list<IdentityRef> ids) {
  std::vector<rt::Id> v;
  for (const auto& id : ids) v.push_back(derOf(id));
  return fd::Array::create(std::move(v));
}

// Starts from the default policy and overrides all four settings; a null pinned array means
// nothing is pinned.
Ref<NKSecurityPolicy> policy(NKSSLPinningMode mode, Ref<fd::Array> pinned, bool allowInvalid, bool validatesDomain) {
  auto p = NKSecurityPolicy::defaultPolicy();
  p->setSSLPinningMode(mode);
  p->setPinnedCertificates(pinned);
  p->setAllowInvalidCertificates(allowInvalid);
  p->setValidatesDomainName(validatesDomain);
  return p;
}

// Sends log lines into a vector while the object lives and clears the sink on destruction;
// setLogSink takes a single sink, so only one capture should be alive at a time.
class LogCapture {
 public:
  LogCapture() {
    fd::setLogSink([this](const fd::String& m) { lines.push_back(m.utf8()); });
  }
  ~LogCapture() { fd::setLogSink(nullptr); }
  std::vector<std::string> lines;
};

// The one message the policy is expected to log: a domain checked on an invalid certificate
// without pinning.
constexpr const char* kPinningNeeded =
    "In order to validate a domain name for self signed certificates, you MUST use pinning.";

}  // namespace

TEST(SecurityPolicy, Defaults) {
  auto p = NKSecurityPolicy::defaultPolicy();
  EXPECT_EQ(p->SSLPinningMode(), NKSSLPinningMode::None);
  EXPECT_FALSE(p->pinnedCertificates());
  EXPECT_FALSE(p->pinnedPublicKeys());
  EXPECT_FALSE(p->allowInvalidCertificates());
  EXPECT_TRUE(p->validatesDomainName());
  // The test program's bundle holds no ".cer" resources.
  auto defaults = NKSecurityPolicy::defaultPinnedCertificates();
  ASSERT_TRUE(defaults);
  // A second call answers the same object.
  EXPECT_EQ(NKSecurityPolicy::defaultPinnedCertificates(), defaults);
  auto pinning = NKSecurityPolicy::policyWithPinningMode(NKSSLPinningMode::Certificate);
  EXPECT_EQ(pinning->SSLPinningMode(), NKSSLPinningMode::Certificate);
  EXPECT_EQ(pinning->pinnedCertificates()->count(), defaults->count());
  // A null trust is refused.
  EXPECT_FALSE(p->evaluateServerTrust(nullptr));
}

TEST(SecurityPolicy, Decisions) {
  Pki pki;
  struct Case {
    const char* name;
    NKSSLPinningMode mode;
    std::vector<IdentityRef> pinned;
    bool allowInvalid;
    bool validatesDomain;
    IdentityRef server;
    std::optional<const char*> domain;
    bool accepted;
  };
  const auto None = NKSSLPinningMode::None;
  const auto Key = NKSSLPinningMode::PublicKey;
  const auto Cert = NKSSLPinningMode::Certificate;
  const Case cases[] = {
      {"system store, valid chain", None, {}, false, true, pki.issued, "localhost", true},
      {"system store, valid chain, no domain", None, {}, false, true, pki.issued, std::nullopt, true},
      {"system store, wrong host", None, {}, false, true, pki.issued, "www.example.org", false},
      {"system store, host not checked", None, {}, false, false, pki.issued, "www.example.org", true},
      {"system store, self-signed", None, {}, false, true, pki.selfSigned, "localhost", false},
      {"invalid allowed, host not checked", None, {}, true, false, pki.selfSigned, "localhost", true},
      // Pinning looks at the chain only once it passed the system store or invalid ones are allowed.
      {"certificate pinned, self-signed, invalid refused", Cert, {pki.selfSigned}, false, true, pki.selfSigned,
       "localhost", false},
      {"certificate pinned, self-signed", Cert, {pki.selfSigned}, true, true, pki.selfSigned, "localhost", true},
      {"certificate pinned, by address", Cert, {pki.selfSigned}, true, true, pki.selfSigned, "127.0.0.1", true},
      {"certificate pinned, wrong host", Cert, {pki.selfSigned}, true, true, pki.selfSigned, "www.example.org", false},
      {"certificate pinned, host not checked", Cert, {pki.selfSigned}, true, false, pki.selfSigned, "www.example.org",
       true},
      {"other certificate pinned", Cert, {pki.stranger}, false, true, pki.selfSigned, "localhost", false},
      {"other certificate pinned, chain valid", Cert, {pki.stranger}, false, true, pki.issued, "localhost", false},
      {"root pinned, issued leaf", Cert, {pki.ca}, false, true, pki.issued, "localhost", true},
      {"issued leaf pinned itself", Cert, {pki.issued}, false, true, pki.issued, "localhost", true},
      {"nothing pinned", Cert, {}, false, true, pki.issued, "localhost", false},
      {"key pinned, self-signed, invalid refused", Key, {pki.selfSigned}, false, true, pki.selfSigned, "localhost",
       false},
      {"key pinned, self-signed, invalid allowed", Key, {pki.selfSigned}, true, true, pki.selfSigned, "localhost", true},
      {"key pinned, self-signed, no domain", Key, {pki.selfSigned}, true, false, pki.selfSigned, std::nullopt, true},
      {"other key pinned", Key, {pki.stranger}, true, true, pki.selfSigned, "localhost", false},
      {"key pinned, valid chain", Key, {pki.issued}, false, true, pki.issued, "localhost", true},
      {"root key pinned, valid chain", Key, {pki.ca}, false, true, pki.issued, "localhost", true},
      {"other key pinned, valid chain", Key, {pki.stranger}, false, true, pki.issued, "localhost", false},
      {"unknown mode", static_cast<NKSSLPinningMode>(7), {pki.selfSigned}, true, false, pki.selfSigned, "localhost",
       false},
  };
  for (const auto& c : cases) {
    std::vector<rt::Id> pinned;
    for (const auto& id : c.pinned) pinned.push_back(derOf(id));
    auto p = policy(c.mode, c.pinned.empty() ? nullptr : fd::Array::create(pinned), c.allowInvalid, c.validatesDomain);
    std::optional<rt::String> domain;
    if (c.domain) domain = rt::String(*c.domain);
    LogCapture log;
    // Every row must decide without logging; the one logged message belongs to the cases in the
    // next test.
    EXPECT_EQ(p->evaluateServerTrust(pki.serverTrust(c.server), domain), c.accepted) << c.name;
    EXPECT_TRUE(log.lines.empty()) << c.name;
  }
}

TEST(SecurityPolicy, SelfSignedDomainValidationNeedsPinning) {
  Pki pki;
  struct Case {
    const char* name;
    NKSSLPinningMode mode;
    bool pinSomething;
  };
  const Case cases[] = {
      {"no pinning", NKSSLPinningMode::None, true},
      {"certificate mode without certificates", NKSSLPinningMode::Certificate, false},
      {"key mode without certificates", NKSSLPinningMode::PublicKey, false},
  };
  for (const auto& c : cases) {
    // Invalid allowed and domain checked on a self-signed leaf: with no pinning, or with a pinning
    // mode that has no certificates, the policy refuses and logs the pinning message exactly once.
    auto p = policy(c.mode, c.pinSomething ? certificates({pki.selfSigned}) : nullptr, true, true);
    LogCapture log;
    EXPECT_FALSE(p->evaluateServerTrust(pki.serverTrust(pki.selfSigned), rt::String("localhost"))) << c.name;
    EXPECT_EQ(log.lines, std::vector<std::string>{kPinningNeeded}) << c.name;
  }
  // Without a domain the rule does not apply and invalid certificates pass.
  auto p = policy(NKSSLPinningMode::None, nullptr, true, true);
  LogCapture log;
  EXPECT_TRUE(p->evaluateServerTrust(pki.serverTrust(pki.selfSigned)));
  EXPECT_TRUE(log.lines.empty());
}

TEST(SecurityPolicy, PinnedCertificatesAreUniqueAndGiveTheirKeys) {
  Pki pki;
  auto p = NKSecurityPolicy::defaultPolicy();
  std::vector<std::string> changes;
  // Observes pinnedPublicKeys so the test can see one change per setter call, recorded as the key
  // count or "nil".
  p->observe("pinnedPublicKeys", rt::KeyValueObservingOptionNew, [&](rt::Object*, const rt::KeyValueChange& change) {
    auto keys = rt::as<fd::Array>(change.newValue);
    changes.push_back(keys ? std::to_string(keys->count()) : "nil");
  });

  auto garbage = fd::Data::create(std::string_view("not a certificate"));
  // Five entries with two repeats and one non-certificate: repeats are dropped keeping first-seen
  // order, and the garbage data stays among the certificates but gives no key.
  p->setPinnedCertificates(fd::Array::create(
      {derOf(pki.selfSigned), derOf(pki.ca), derOf(pki.selfSigned), garbage, derOf(pki.ca)}));
  auto pinned = p->pinnedCertificates();
  ASSERT_EQ(pinned->count(), 3u);
  EXPECT_TRUE(pinned->objectAtIndex(0)->isEqual(derOf(pki.selfSigned)));
  EXPECT_TRUE(pinned->objectAtIndex(1)->isEqual(derOf(pki.ca)));
  EXPECT_TRUE(pinned->objectAtIndex(2)->isEqual(garbage));
  auto keys = p->pinnedPublicKeys();
  ASSERT_EQ(keys->count(), 2u);  // the data that is no certificate gives no key
  EXPECT_TRUE(keys->objectAtIndex(0)->isEqual(crypto::Certificate::createWithDER(pki.selfSigned->der())->publicKey()));
  EXPECT_TRUE(keys->objectAtIndex(1)->isEqual(crypto::Certificate::createWithDER(pki.ca->der())->publicKey()));

  // Clearing the certificates clears the keys as well.
  p->setPinnedCertificates(nullptr);
  EXPECT_FALSE(p->pinnedCertificates());
  EXPECT_FALSE(p->pinnedPublicKeys());
  EXPECT_EQ(changes, (std::vector<std::string>{"2", "nil"}));
}

TEST(SecurityPolicy, CopyingAndSecureCoding) {
  Pki pki;
  // Every setting is off its default, so a decode or copy that fell back to defaults would show.
  auto original = policy(NKSSLPinningMode::PublicKey, certificates({pki.selfSigned, pki.ca}), true, false);
  auto archived = fd::KeyedArchiver::archivedDataWithRootObject(original, true, nullptr);
  ASSERT_TRUE(archived);
  Ref<fd::Error> error;
  auto decoded = rt::as<NKSecurityPolicy>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKSecurityPolicy::classObject(), archived, &error));
  auto copied = rt::as<NKSecurityPolicy>(original->copy());
  // Both the decoded and the copied policy must match the original's settings and hold an equal
  // but distinct certificate array with two keys.
  for (const auto& p : {decoded, copied}) {
    ASSERT_TRUE(p) << (error ? error->description().utf8() : "");
    EXPECT_NE(p, original);
    EXPECT_EQ(p->SSLPinningMode(), NKSSLPinningMode::PublicKey);
    EXPECT_TRUE(p->allowInvalidCertificates());
    EXPECT_FALSE(p->validatesDomainName());
    EXPECT_TRUE(p->pinnedCertificates()->isEqual(original->pinnedCertificates()));
    EXPECT_NE(p->pinnedCertificates(), original->pinnedCertificates());
    ASSERT_EQ(p->pinnedPublicKeys()->count(), 2u);
    // Public-key mode with invalid certificates allowed and no domain check: the self-signed leaf
    // whose key is pinned passes and the stranger fails.
    EXPECT_TRUE(p->evaluateServerTrust(pki.serverTrust(pki.selfSigned)));
    EXPECT_FALSE(p->evaluateServerTrust(pki.serverTrust(pki.stranger)));
  }
}

TEST(SecurityPolicy, SecureDecodingTakesOnlyDataAmongThePinnedCertificates) {
  // A policy where a pinned certificate should be: the certificates' decode names arrays and
  // data, so neither a policy at the root nor a manager holding the policy lets it in.
  Pki pki;
  auto original = policy(NKSSLPinningMode::Certificate, certificates({pki.selfSigned, pki.ca}), false, true);
  // An archiver delegate that puts a policy object where the first pinned certificate would be
  // encoded.
  struct Swap : fd::KeyedArchiverDelegate {
    rt::Id from, to;
    rt::Id willEncodeObject(fd::KeyedArchiver&, const rt::Id& o) override { return o == from ? to : o; }
  };
  auto swap = std::make_shared<Swap>();
  swap->from = original->pinnedCertificates()->objectAtIndex(0);
  swap->to = NKSecurityPolicy::defaultPolicy();
  auto manager = NKHTTPSessionManager::create(fd::URL::URLWithString("http://127.0.0.1:1/"));
  manager->setSecurityPolicy(original);
  // Both a policy at the root and a manager holding it are tried: a plain archive must decode,
  // then the substituted one must fail with an error naming the class as not allowed.
  for (const rt::Id& root : {rt::Id(original), rt::Id(manager)}) {
    SCOPED_TRACE(root->className().utf8());
    auto archiver = rt::make<fd::KeyedArchiver>(true);
    archiver->encodeObject(root, "root");
    archiver->finishEncoding();
    Ref<fd::Error> error;
    ASSERT_TRUE(fd::KeyedUnarchiver::unarchivedObjectOfClass(root->getClass(), archiver->encodedData(), &error))
        << (error ? error->description().utf8() : "");
    archiver = rt::make<fd::KeyedArchiver>(true);
    archiver->setDelegate(swap);
    archiver->encodeObject(root, "root");
    archiver->finishEncoding();
    EXPECT_FALSE(fd::KeyedUnarchiver::unarchivedObjectOfClass(root->getClass(), archiver->encodedData(), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains("NKSecurityPolicy") && error->description().contains("not allowed"))
        << error->description().utf8();
  }
  // Ends the manager's session once the test is done with it.
  manager->invalidateSessionCancelingTasks(true);
}

TEST(SecurityPolicy, DecodingKeepsDefaultsForAbsentKeys) {
  auto original = NKSecurityPolicy::defaultPolicy();
  original->setAllowInvalidCertificates(true);
  auto archived = fd::KeyedArchiver::archivedDataWithRootObject(original, true, nullptr);
  ASSERT_TRUE(archived);
  // Each round drops one key from the same archive, in which allowInvalidCertificates was set to
  // true.
  for (const char* key : {"validatesDomainName", "allowInvalidCertificates"}) {
    SCOPED_TRACE(key);
    auto older = nettest::archiveWithoutKey(archived, key);
    ASSERT_TRUE(older);
    Ref<fd::Error> error;
    auto decoded = rt::as<NKSecurityPolicy>(
        fd::KeyedUnarchiver::unarchivedObjectOfClass(NKSecurityPolicy::classObject(), older, &error));
    ASSERT_TRUE(decoded) << (error ? error->description().utf8() : "");
    // The absent key takes init's default; the present one keeps its archived value.
    EXPECT_TRUE(decoded->validatesDomainName());
    // True unless that key was the one dropped, in which case it takes init's false.
    EXPECT_EQ(decoded->allowInvalidCertificates(), std::string(key) != "allowInvalidCertificates");
  }
}
