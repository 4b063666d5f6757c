// The lxyssl script module: plain Lua C functions over mbedTLS's md, arc4, aes and ctr_drbg layers.
//
// Every object is a full userdata that holds its mbedTLS context and frees it in __gc, so an error
// raised half-way through a constructor still frees what was set up. Nothing here has a destructor:
// arguments are checked and converted first, mbedTLS results are checked, and errors are raised
// last (a Lua error is a long jump).
#include "crypto/lxyssl.h"

#include "engine/script/ScriptModules.h"

extern "C" {
#include <lauxlib.h>
}

#include <mbedtls/aes.h>
#include <mbedtls/arc4.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <cstring>

#if !defined(MBEDTLS_MD5_C) || !defined(MBEDTLS_SHA1_C) || !defined(MBEDTLS_SHA256_C) || \
    !defined(MBEDTLS_SHA512_C) || defined(MBEDTLS_SHA512_NO_SHA384) || !defined(MBEDTLS_ARC4_C) || \
    !defined(MBEDTLS_AES_C) || !defined(MBEDTLS_CIPHER_MODE_CBC) || !defined(MBEDTLS_CTR_DRBG_C) || \
    !defined(MBEDTLS_ENTROPY_C)
#error "lxyssl needs an mbedTLS 2.x with MD5, SHA-1, SHA-2, ARC4, AES-CBC, CTR-DRBG and entropy"
#endif

namespace {

const char kHashType[] = "lxyssl.hash";
const char kHmacType[] = "lxyssl.hmac";
const char kRc4Type[] = "lxyssl.rc4";
const char kAesType[] = "lxyssl.aes";
const char kRandomType[] = "lxyssl.random";

// The longest RC4 key: the key schedule reads 256 key bytes at most.
const size_t kRc4MaxKey = 256;
// The most bytes one lxyssl.random call returns.
const lua_Integer kRandomMax = 64 * 1024 * 1024;

struct Algorithm {
    const char* name;
    mbedtls_md_type_t type;
};

const Algorithm kAlgorithms[] = {
    {"md5", MBEDTLS_MD_MD5},       {"sha1", MBEDTLS_MD_SHA1},     {"sha224", MBEDTLS_MD_SHA224},
    {"sha256", MBEDTLS_MD_SHA256}, {"sha384", MBEDTLS_MD_SHA384}, {"sha512", MBEDTLS_MD_SHA512},
};
const int kAlgorithmCount = sizeof(kAlgorithms) / sizeof(kAlgorithms[0]);

const mbedtls_md_info_t* infoOf(const Algorithm* algorithm)
{
    return mbedtls_md_info_from_type(algorithm->type);
}

// Raises "<what>: mbedTLS error -0xNNNN" for a failed mbedTLS call (a failed allocation, in practice).
int raiseMbedtls(lua_State* L, const char* what, int code)
{
    return luaL_error(L, "%s: mbedTLS error -0x%04x", what, static_cast<unsigned>(-code));
}

// The algorithm named by argument `arg`, or a Lua error that lists the names.
const Algorithm* checkAlgorithm(lua_State* L, int arg)
{
    const char* name = luaL_checkstring(L, arg);
    for (const Algorithm& algorithm : kAlgorithms) {
        if (std::strcmp(algorithm.name, name) == 0)
            return &algorithm;
    }
    luaL_argerror(L, arg, lua_pushfstring(L, "unknown hash '%s'; md5, sha1, sha224, sha256, sha384 "
                                             "or sha512 expected", name));
    return nullptr;
}

// A new userdata of `size` bytes with the metatable `type`, zeroed so that __gc finds a context it
// may free even when set-up stops early.
void* newObject(lua_State* L, size_t size, const char* type)
{
    void* object = lua_newuserdata(L, size);              /* object */
    std::memset(object, 0, size);
    luaL_getmetatable(L, type);                           /* object, mt */
    lua_setmetatable(L, -2);                              /* object */
    return object;
}

// ---- hashes ------------------------------------------------------------------------------------

struct Hash {
    mbedtls_md_context_t md;
    const Algorithm* algorithm;
};

// Pushes a new hash object of `algorithm`, ready for data.
int pushHash(lua_State* L, const Algorithm* algorithm)
{
    Hash* hash = static_cast<Hash*>(newObject(L, sizeof(Hash), kHashType)); /* hash */
    mbedtls_md_init(&hash->md);
    hash->algorithm = algorithm;
    int code = mbedtls_md_setup(&hash->md, infoOf(algorithm), 0);
    if (code == 0)
        code = mbedtls_md_starts(&hash->md);
    if (code != 0)
        return raiseMbedtls(L, algorithm->name, code);
    return 1;
}

// Pushes the digest of the string at `arg` (raw bytes).
int pushOneShotHash(lua_State* L, const Algorithm* algorithm, int arg)
{
    size_t length;
    const char* text = luaL_checklstring(L, arg, &length);
    const mbedtls_md_info_t* info = infoOf(algorithm);
    unsigned char out[MBEDTLS_MD_MAX_SIZE];
    int code = mbedtls_md(info, reinterpret_cast<const unsigned char*>(text), length, out);
    if (code != 0)
        return raiseMbedtls(L, algorithm->name, code);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), mbedtls_md_get_size(info));
    return 1;
}

// lxyssl.hash(name) -> hash object; lxyssl.hash(name, text) -> digest of text.
int hashNew(lua_State* L)
{
    const Algorithm* algorithm = checkAlgorithm(L, 1);
    if (lua_gettop(L) >= 2)
        return pushOneShotHash(L, algorithm, 2);
    return pushHash(L, algorithm);
}

// lxyssl.md5() … lxyssl.sha512() -> hash object; with a text, its digest. The upvalue is the
// algorithm's index. An explicit nil is an argument (and refused), not a missing text.
int hashByName(lua_State* L)
{
    const Algorithm* algorithm = &kAlgorithms[lua_tointeger(L, lua_upvalueindex(1))];
    if (lua_gettop(L) >= 1)
        return pushOneShotHash(L, algorithm, 1);
    return pushHash(L, algorithm);
}

Hash* checkHash(lua_State* L)
{
    return static_cast<Hash*>(luaL_checkudata(L, 1, kHashType));
}

// hash:update(text) -> hash
int hashUpdate(lua_State* L)
{
    Hash* hash = checkHash(L);
    size_t length;
    const char* text = luaL_checklstring(L, 2, &length);
    int code = mbedtls_md_update(&hash->md, reinterpret_cast<const unsigned char*>(text), length);
    if (code != 0)
        return raiseMbedtls(L, hash->algorithm->name, code);
    lua_settop(L, 1);                                     /* hash */
    return 1;
}

// hash:digest() -> the digest of everything given so far; the object goes on from where it was.
int hashDigest(lua_State* L)
{
    Hash* hash = checkHash(L);
    const mbedtls_md_info_t* info = infoOf(hash->algorithm);
    unsigned char out[MBEDTLS_MD_MAX_SIZE];
    mbedtls_md_context_t copy;
    mbedtls_md_init(&copy);
    int code = mbedtls_md_setup(&copy, info, 0);
    if (code == 0)
        code = mbedtls_md_clone(&copy, &hash->md);
    if (code == 0)
        code = mbedtls_md_finish(&copy, out);
    mbedtls_md_free(&copy);
    if (code != 0)
        return raiseMbedtls(L, hash->algorithm->name, code);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), mbedtls_md_get_size(info));
    return 1;
}

// hash:reset() -> hash, as new
int hashReset(lua_State* L)
{
    Hash* hash = checkHash(L);
    int code = mbedtls_md_starts(&hash->md);
    if (code != 0)
        return raiseMbedtls(L, hash->algorithm->name, code);
    lua_settop(L, 1);                                     /* hash */
    return 1;
}

int hashToString(lua_State* L)
{
    lua_pushfstring(L, "lxyssl.hash: %s", checkHash(L)->algorithm->name);
    return 1;
}

int hashGc(lua_State* L)
{
    mbedtls_md_free(&checkHash(L)->md);
    return 0;
}

// ---- HMAC --------------------------------------------------------------------------------------

// The key is kept after the struct: a digest finishes a second context started with the same key
// (mbedtls_md_clone copies the running hash, not the HMAC pads).
struct Hmac {
    mbedtls_md_context_t md;
    const Algorithm* algorithm;
    size_t keyLength;
};

unsigned char* keyOf(Hmac* hmac)
{
    return reinterpret_cast<unsigned char*>(hmac + 1);
}

Hmac* checkHmac(lua_State* L)
{
    return static_cast<Hmac*>(luaL_checkudata(L, 1, kHmacType));
}

// lxyssl.hmac(name, key) -> HMAC object; lxyssl.hmac(name, key, text) -> the HMAC of text.
int hmacNew(lua_State* L)
{
    const Algorithm* algorithm = checkAlgorithm(L, 1);
    size_t keyLength;
    const char* key = luaL_checklstring(L, 2, &keyLength);
    const mbedtls_md_info_t* info = infoOf(algorithm);
    if (lua_gettop(L) >= 3) {
        size_t length;
        const char* text = luaL_checklstring(L, 3, &length);
        unsigned char out[MBEDTLS_MD_MAX_SIZE];
        int code = mbedtls_md_hmac(info, reinterpret_cast<const unsigned char*>(key), keyLength,
                                   reinterpret_cast<const unsigned char*>(text), length, out);
        if (code != 0)
            return raiseMbedtls(L, algorithm->name, code);
        lua_pushlstring(L, reinterpret_cast<const char*>(out), mbedtls_md_get_size(info));
        return 1;
    }
    Hmac* hmac = static_cast<Hmac*>(newObject(L, sizeof(Hmac) + keyLength, kHmacType)); /* hmac */
    mbedtls_md_init(&hmac->md);
    hmac->algorithm = algorithm;
    hmac->keyLength = keyLength;
    std::memcpy(keyOf(hmac), key, keyLength);
    int code = mbedtls_md_setup(&hmac->md, info, 1);
    if (code == 0)
        code = mbedtls_md_hmac_starts(&hmac->md, keyOf(hmac), keyLength);
    if (code != 0)
        return raiseMbedtls(L, algorithm->name, code);
    return 1;
}

// hmac:update(text) -> hmac
int hmacUpdate(lua_State* L)
{
    Hmac* hmac = checkHmac(L);
    size_t length;
    const char* text = luaL_checklstring(L, 2, &length);
    int code = mbedtls_md_hmac_update(&hmac->md, reinterpret_cast<const unsigned char*>(text), length);
    if (code != 0)
        return raiseMbedtls(L, hmac->algorithm->name, code);
    lua_settop(L, 1);                                     /* hmac */
    return 1;
}

// hmac:digest() -> the HMAC of everything given so far; the object goes on from where it was.
int hmacDigest(lua_State* L)
{
    Hmac* hmac = checkHmac(L);
    const mbedtls_md_info_t* info = infoOf(hmac->algorithm);
    unsigned char out[MBEDTLS_MD_MAX_SIZE];
    mbedtls_md_context_t copy;
    mbedtls_md_init(&copy);
    int code = mbedtls_md_setup(&copy, info, 1);
    if (code == 0)
        code = mbedtls_md_hmac_starts(&copy, keyOf(hmac), hmac->keyLength);
    if (code == 0)
        code = mbedtls_md_clone(&copy, &hmac->md);
    if (code == 0)
        code = mbedtls_md_hmac_finish(&copy, out);
    mbedtls_md_free(&copy);
    if (code != 0)
        return raiseMbedtls(L, hmac->algorithm->name, code);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), mbedtls_md_get_size(info));
    return 1;
}

// hmac:reset() -> hmac, as new with the same key
int hmacReset(lua_State* L)
{
    Hmac* hmac = checkHmac(L);
    int code = mbedtls_md_hmac_reset(&hmac->md);
    if (code != 0)
        return raiseMbedtls(L, hmac->algorithm->name, code);
    lua_settop(L, 1);                                     /* hmac */
    return 1;
}

int hmacToString(lua_State* L)
{
    lua_pushfstring(L, "lxyssl.hmac: %s", checkHmac(L)->algorithm->name);
    return 1;
}

int hmacGc(lua_State* L)
{
    Hmac* hmac = checkHmac(L);
    mbedtls_md_free(&hmac->md);
    mbedtls_platform_zeroize(keyOf(hmac), hmac->keyLength);
    return 0;
}

// ---- RC4 ---------------------------------------------------------------------------------------

struct Rc4 {
    mbedtls_arc4_context arc4;
};

// lxyssl.rc4(key) -> RC4 object; the key is 1 to 256 bytes.
int rc4New(lua_State* L)
{
    size_t keyLength;
    const char* key = luaL_checklstring(L, 1, &keyLength);
    if (keyLength < 1 || keyLength > kRc4MaxKey) {
        return luaL_argerror(L, 1, lua_pushfstring(L, "key must be 1 to 256 bytes, got %d",
                                                   static_cast<int>(keyLength)));
    }
    Rc4* rc4 = static_cast<Rc4*>(newObject(L, sizeof(Rc4), kRc4Type)); /* rc4 */
    mbedtls_arc4_init(&rc4->arc4);
    mbedtls_arc4_setup(&rc4->arc4, reinterpret_cast<const unsigned char*>(key),
                       static_cast<unsigned>(keyLength));
    return 1;
}

Rc4* checkRc4(lua_State* L)
{
    return static_cast<Rc4*>(luaL_checkudata(L, 1, kRc4Type));
}

// rc4:crypt(text) -> text xor the next #text bytes of the keystream (encrypts and decrypts).
int rc4Crypt(lua_State* L)
{
    Rc4* rc4 = checkRc4(L);
    size_t length;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 2, &length));
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    while (length > 0) {
        size_t piece = length < LUAL_BUFFERSIZE ? length : LUAL_BUFFERSIZE;
        char* room = luaL_prepbuffer(&out);
        int code = mbedtls_arc4_crypt(&rc4->arc4, piece, text, reinterpret_cast<unsigned char*>(room));
        if (code != 0)
            return raiseMbedtls(L, "rc4", code);
        luaL_addsize(&out, piece);
        text += piece;
        length -= piece;
    }
    luaL_pushresult(&out);                                /* rc4, text, result */
    return 1;
}

int rc4ToString(lua_State* L)
{
    checkRc4(L);
    lua_pushliteral(L, "lxyssl.rc4");
    return 1;
}

int rc4Gc(lua_State* L)
{
    mbedtls_arc4_free(&checkRc4(L)->arc4);
    return 0;
}

// ---- AES ---------------------------------------------------------------------------------------

struct Aes {
    mbedtls_aes_context encrypt;
    mbedtls_aes_context decrypt;
    int bits;
};

const size_t kAesBlock = 16;
// Whole blocks per piece of a result buffer.
const size_t kAesPiece = LUAL_BUFFERSIZE / kAesBlock * kAesBlock;
static_assert(kAesPiece >= kAesBlock, "a result piece holds at least one AES block");

// lxyssl.aes(key) -> AES object; the key is 16, 24 or 32 bytes (AES-128, -192, -256).
int aesNew(lua_State* L)
{
    size_t keyLength;
    const char* key = luaL_checklstring(L, 1, &keyLength);
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
        return luaL_argerror(L, 1, lua_pushfstring(L, "key must be 16, 24 or 32 bytes, got %d",
                                                   static_cast<int>(keyLength)));
    }
    Aes* aes = static_cast<Aes*>(newObject(L, sizeof(Aes), kAesType)); /* aes */
    mbedtls_aes_init(&aes->encrypt);
    mbedtls_aes_init(&aes->decrypt);
    aes->bits = static_cast<int>(keyLength * 8);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key);
    int code = mbedtls_aes_setkey_enc(&aes->encrypt, bytes, static_cast<unsigned>(aes->bits));
    if (code == 0)
        code = mbedtls_aes_setkey_dec(&aes->decrypt, bytes, static_cast<unsigned>(aes->bits));
    if (code != 0)
        return raiseMbedtls(L, "aes", code);
    return 1;
}

Aes* checkAes(lua_State* L)
{
    return static_cast<Aes*>(luaL_checkudata(L, 1, kAesType));
}

// The data argument (#2): whole 16-byte blocks, no padding added or removed.
const unsigned char* checkBlocks(lua_State* L, size_t* length)
{
    const char* data = luaL_checklstring(L, 2, length);
    if (*length % kAesBlock != 0) {
        luaL_argerror(L, 2, lua_pushfstring(L, "length must be a multiple of 16 bytes, got %d",
                                            static_cast<int>(*length)));
    }
    return reinterpret_cast<const unsigned char*>(data);
}

// Runs ECB (iv null) or CBC over the data at #2 and pushes the result.
int aesRun(lua_State* L, Aes* aes, int mode, const unsigned char* data, size_t length, unsigned char* iv)
{
    mbedtls_aes_context* context = mode == MBEDTLS_AES_ENCRYPT ? &aes->encrypt : &aes->decrypt;
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    while (length > 0) {
        size_t piece = length < kAesPiece ? length : kAesPiece;
        unsigned char* room = reinterpret_cast<unsigned char*>(luaL_prepbuffer(&out));
        int code = 0;
        if (iv) {
            code = mbedtls_aes_crypt_cbc(context, mode, piece, iv, data, room);
        } else {
            for (size_t at = 0; at < piece && code == 0; at += kAesBlock)
                code = mbedtls_aes_crypt_ecb(context, mode, data + at, room + at);
        }
        if (code != 0)
            return raiseMbedtls(L, "aes", code);
        luaL_addsize(&out, piece);
        data += piece;
        length -= piece;
    }
    luaL_pushresult(&out);                                /* aes, data, [iv,] result */
    return 1;
}

int aesEcb(lua_State* L, int mode)
{
    Aes* aes = checkAes(L);
    size_t length;
    const unsigned char* data = checkBlocks(L, &length);
    return aesRun(L, aes, mode, data, length, nullptr);
}

int aesCbc(lua_State* L, int mode)
{
    Aes* aes = checkAes(L);
    size_t length;
    const unsigned char* data = checkBlocks(L, &length);
    size_t ivLength;
    const char* ivText = luaL_checklstring(L, 3, &ivLength);
    if (ivLength != kAesBlock) {
        return luaL_argerror(L, 3, lua_pushfstring(L, "iv must be 16 bytes, got %d",
                                                   static_cast<int>(ivLength)));
    }
    unsigned char iv[kAesBlock]; // mbedTLS advances it; the caller's string stays as it was
    std::memcpy(iv, ivText, kAesBlock);
    return aesRun(L, aes, mode, data, length, iv);
}

// aes:ecb_encrypt(data), aes:ecb_decrypt(data), aes:cbc_encrypt(data, iv), aes:cbc_decrypt(data, iv)
int aesEcbEncrypt(lua_State* L) { return aesEcb(L, MBEDTLS_AES_ENCRYPT); }
int aesEcbDecrypt(lua_State* L) { return aesEcb(L, MBEDTLS_AES_DECRYPT); }
int aesCbcEncrypt(lua_State* L) { return aesCbc(L, MBEDTLS_AES_ENCRYPT); }
int aesCbcDecrypt(lua_State* L) { return aesCbc(L, MBEDTLS_AES_DECRYPT); }

int aesToString(lua_State* L)
{
    lua_pushfstring(L, "lxyssl.aes: %d bits", checkAes(L)->bits);
    return 1;
}

int aesGc(lua_State* L)
{
    Aes* aes = checkAes(L);
    mbedtls_aes_free(&aes->encrypt);
    mbedtls_aes_free(&aes->decrypt);
    return 0;
}

// ---- random bytes ------------------------------------------------------------------------------

// One generator per Lua state (an upvalue of lxyssl.random), seeded from the system's entropy at its
// first use.
struct Random {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    int seeded;
};

int pushRandom(lua_State* L)
{
    Random* random = static_cast<Random*>(newObject(L, sizeof(Random), kRandomType)); /* random */
    mbedtls_entropy_init(&random->entropy);
    mbedtls_ctr_drbg_init(&random->drbg);
    return 1;
}

// lxyssl.random(n) -> n random bytes, 0 <= n <= 64 MiB.
int randomBytes(lua_State* L)
{
    Random* random = static_cast<Random*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_Number wanted = luaL_checknumber(L, 1);
    // Range first (NaN fails it too), so that the conversion below is defined.
    bool inRange = wanted >= 0 && wanted <= static_cast<lua_Number>(kRandomMax);
    lua_Integer count = inRange ? static_cast<lua_Integer>(wanted) : -1;
    if (!inRange || static_cast<lua_Number>(count) != wanted) {
        return luaL_argerror(L, 1, lua_pushfstring(L, "count must be a whole number from 0 to %d",
                                                   static_cast<int>(kRandomMax)));
    }
    if (!random->seeded) {
        static const unsigned char personal[] = "lxyssl";
        int code = mbedtls_ctr_drbg_seed(&random->drbg, mbedtls_entropy_func, &random->entropy,
                                         personal, sizeof(personal) - 1);
        if (code != 0)
            return luaL_error(L, "random: cannot seed from the system's entropy (mbedTLS error -0x%04x)",
                              static_cast<unsigned>(-code));
        random->seeded = 1;
    }
    size_t length = static_cast<size_t>(count);
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    while (length > 0) {
        size_t piece = length < MBEDTLS_CTR_DRBG_MAX_REQUEST ? length : MBEDTLS_CTR_DRBG_MAX_REQUEST;
        if (piece > LUAL_BUFFERSIZE)
            piece = LUAL_BUFFERSIZE;
        unsigned char* room = reinterpret_cast<unsigned char*>(luaL_prepbuffer(&out));
        int code = mbedtls_ctr_drbg_random(&random->drbg, room, piece);
        if (code != 0)
            return raiseMbedtls(L, "random", code);
        luaL_addsize(&out, piece);
        length -= piece;
    }
    luaL_pushresult(&out);                                /* n, bytes */
    return 1;
}

int randomGc(lua_State* L)
{
    Random* random = static_cast<Random*>(luaL_checkudata(L, 1, kRandomType));
    mbedtls_ctr_drbg_free(&random->drbg);
    mbedtls_entropy_free(&random->entropy);
    return 0;
}

// ---- helpers and registration ------------------------------------------------------------------

// lxyssl.hex(bytes) -> lower-case hexadecimal text
int hex(lua_State* L)
{
    static const char digits[] = "0123456789abcdef";
    size_t length;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &length));
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    for (size_t i = 0; i < length; ++i) {
        luaL_addchar(&out, digits[bytes[i] >> 4]);
        luaL_addchar(&out, digits[bytes[i] & 0xf]);
    }
    luaL_pushresult(&out);                                /* bytes, text */
    return 1;
}

// Makes the metatable `type`: methods under __index, __gc, __tostring, and a __metatable field so
// that scripts can neither read nor replace it (a script-called __gc would free a live context).
void defineType(lua_State* L, const char* type, const luaL_Reg* methods, lua_CFunction gc,
                lua_CFunction toString)
{
    luaL_newmetatable(L, type);                           /* mt */
    lua_newtable(L);                                      /* mt, methods */
    if (methods)
        luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");                       /* mt */
    lua_pushcfunction(L, gc);                             /* mt, gc */
    lua_setfield(L, -2, "__gc");                          /* mt */
    if (toString) {
        lua_pushcfunction(L, toString);                   /* mt, tostring */
        lua_setfield(L, -2, "__tostring");                /* mt */
    }
    lua_pushstring(L, type);                              /* mt, type */
    lua_setfield(L, -2, "__metatable");                   /* mt */
    lua_pop(L, 1);
}

const luaL_Reg kHashMethods[] = {
    {"update", hashUpdate}, {"digest", hashDigest}, {"reset", hashReset}, {nullptr, nullptr}};
const luaL_Reg kHmacMethods[] = {
    {"update", hmacUpdate}, {"digest", hmacDigest}, {"reset", hmacReset}, {nullptr, nullptr}};
const luaL_Reg kRc4Methods[] = {{"crypt", rc4Crypt}, {nullptr, nullptr}};
const luaL_Reg kAesMethods[] = {{"ecb_encrypt", aesEcbEncrypt}, {"ecb_decrypt", aesEcbDecrypt},
                                {"cbc_encrypt", aesCbcEncrypt}, {"cbc_decrypt", aesCbcDecrypt},
                                {nullptr, nullptr}};
const luaL_Reg kFunctions[] = {{"hash", hashNew}, {"hmac", hmacNew}, {"rc4", rc4New},
                               {"aes", aesNew},   {"hex", hex},      {nullptr, nullptr}};

const bool registered = engine::addScriptPreload("lxyssl", luaopen_lxyssl);

} // namespace

extern "C" int luaopen_lxyssl(lua_State* L)
{
    defineType(L, kHashType, kHashMethods, hashGc, hashToString);
    defineType(L, kHmacType, kHmacMethods, hmacGc, hmacToString);
    defineType(L, kRc4Type, kRc4Methods, rc4Gc, rc4ToString);
    defineType(L, kAesType, kAesMethods, aesGc, aesToString);
    defineType(L, kRandomType, nullptr, randomGc, nullptr);

    luaL_register(L, "lxyssl", kFunctions);               /* lxyssl */
    for (int i = 0; i < kAlgorithmCount; ++i) {
        lua_pushinteger(L, i);                            /* lxyssl, index */
        lua_pushcclosure(L, hashByName, 1);               /* lxyssl, fn */
        lua_setfield(L, -2, kAlgorithms[i].name);         /* lxyssl */
    }
    pushRandom(L);                                        /* lxyssl, generator */
    lua_pushcclosure(L, randomBytes, 1);                  /* lxyssl, random */
    lua_setfield(L, -2, "random");                        /* lxyssl */
    return 1;
}
