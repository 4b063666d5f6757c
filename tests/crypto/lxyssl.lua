-- The lxyssl module from a script: digests, HMAC, AES and RC4 against published test vectors
-- (RFC 1321, FIPS 180, RFC 2202, RFC 4231, FIPS 197, NIST SP 800-38A, RFC 6229), random bytes,
-- long-lived objects, and the argument errors.
local t = require "testlib"
local lxyssl = require "lxyssl"

local function unhex(text)
  return (text:gsub("%s", ""):gsub("..", function(pair) return string.char(tonumber(pair, 16)) end))
end

-- Checks that `actual` (raw bytes) is the hex `expected`, naming the case.
local function same(actual, expected, what)
  expected = expected:gsub("%s", "")
  local got = lxyssl.hex(actual)
  assert(got == expected, what .. ": got " .. got .. ", expected " .. expected)
end

local m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
local m896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"
local million = string.rep("a", 1000000)

test("the module is a preload, and require gives the same table each time", function()
  assert(package.preload.lxyssl, "lxyssl is no preload")
  assert(require("lxyssl") == lxyssl and _G.lxyssl == lxyssl)
  assert(lxyssl.hex("\0\1\171\255") == "0001abff")
  assert(lxyssl.hex("") == "")
end)

test("MD5: the RFC 1321 suite", function()
  local suite = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {string.rep("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
  }
  for _, case in ipairs(suite) do
    same(lxyssl.md5(case[1]), case[2], "md5 '" .. case[1] .. "'")
    same(lxyssl.hash("md5", case[1]), case[2], "hash('md5') '" .. case[1] .. "'")
    same(lxyssl.md5():update(case[1]):digest(), case[2], "md5 object '" .. case[1] .. "'")
  end
end)

-- FIPS 180-2 examples: "abc", the 448-bit message (the 896-bit one for SHA-384/512), a million 'a'.
local fips180 = {
  {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
  {"sha1", m448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  {"sha1", million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  {"sha224", "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
  {"sha224", m448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
  {"sha224", million, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
  {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  {"sha256", m448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  {"sha256", million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  {"sha384", "abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
                 .. "8086072ba1e7cc2358baeca134c825a7"},
  {"sha384", m896, "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
                .. "fcc7c71a557e2db966c3e9fa91746039"},
  {"sha384", million, "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
                   .. "07b8b3dc38ecc4ebae97ddd87f3d8985"},
  {"sha512", "abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                 .. "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  {"sha512", m896, "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
                .. "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
  {"sha512", million, "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                   .. "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
}

test("SHA-1 and SHA-2: the FIPS 180 examples, one-shot, by name and as objects", function()
  for _, case in ipairs(fips180) do
    local name, text, digest = case[1], case[2], case[3]
    local what = name .. " of " .. #text .. " bytes"
    same(lxyssl[name](text), digest, what)
    same(lxyssl.hash(name, text), digest, what .. " through hash()")
    same(lxyssl.hash(name):update(text):digest(), digest, what .. " as an object")
    assert(#lxyssl[name](text) == #digest / 2)
  end
end)

test("an object fed in many pieces, read along the way, reset and used again", function()
  for _, case in ipairs(fips180) do
    local name, text, digest = case[1], case[2], case[3]
    if #text == #million then
      -- A million 'a' as 10,000 updates of 100 bytes, read half-way without disturbing it.
      local hash = lxyssl[name]()
      local piece = string.rep("a", 100)
      for i = 1, 10000 do
        hash:update(piece)
        if i == 5000 then
          assert(hash:digest() == lxyssl[name](string.rep("a", 500000)), name .. " half-way")
        end
      end
      same(hash:digest(), digest, name .. " in 10,000 updates")
      same(hash:digest(), digest, name .. " read twice")
      -- Reset starts a new message on the same object.
      assert(hash:reset():update("abc"):digest() == lxyssl[name]("abc"), name .. " after reset")
    else
      -- Byte by byte, and in uneven pieces.
      local bytes = lxyssl[name]()
      for i = 1, #text do bytes:update(text:sub(i, i)) end
      same(bytes:digest(), digest, name .. " byte by byte")
      local uneven = lxyssl.hash(name):update(""):update(text:sub(1, 7)):update(text:sub(8))
      same(uneven:digest(), digest, name .. " in uneven pieces")
    end
  end
end)

-- RFC 2202 (HMAC-MD5, HMAC-SHA-1) and RFC 4231 (HMAC-SHA-224 to -512); the keys of the last two
-- cases are longer than the block, so they are hashed first.
local rfc2202 = {
  {unhex(string.rep("0b", 16)), unhex(string.rep("0b", 20)), "Hi There",
   "9294727a3638bb1c13f48ef8158bfc9d", "b617318655057264e28bc0b6fb378c8ef146be00"},
  {"Jefe", "Jefe", "what do ya want for nothing?",
   "750c783e6ab0b503eaa86e310a5db738", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
  {unhex(string.rep("aa", 16)), unhex(string.rep("aa", 20)), unhex(string.rep("dd", 50)),
   "56be34521d144c88dbb8c733f0e8b3f6", "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
  {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
   unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), unhex(string.rep("cd", 50)),
   "697eaf0aca3a3aea3a75164746ffaa79", "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
  {unhex(string.rep("0c", 16)), unhex(string.rep("0c", 20)), "Test With Truncation",
   "56461ef2342edc00f9bab995690efd4c", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
  {unhex(string.rep("aa", 80)), unhex(string.rep("aa", 80)),
   "Test Using Larger Than Block-Size Key - Hash Key First",
   "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  {unhex(string.rep("aa", 80)), unhex(string.rep("aa", 80)),
   "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
   "6f630fad67cda0ee1fb1f562db3aa53e", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
}

local rfc4231 = {
  {key = unhex(string.rep("0b", 20)), data = "Hi There",
   sha224 = "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
   sha256 = "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
   sha384 = "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59c"
         .. "faea9ea9076ede7f4af152e8b2fa9cb6",
   sha512 = "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         .. "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
  {key = "Jefe", data = "what do ya want for nothing?",
   sha224 = "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
   sha256 = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
   sha384 = "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
         .. "8e2240ca5e69e2c78b3239ecfab21649",
   sha512 = "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         .. "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
  {key = unhex(string.rep("aa", 20)), data = unhex(string.rep("dd", 50)),
   sha224 = "7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
   sha256 = "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
   sha384 = "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b"
         .. "2a5ab39dc13814b94e3ab6e101a34f27",
   sha512 = "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         .. "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
  {key = unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), data = unhex(string.rep("cd", 50)),
   sha224 = "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
   sha256 = "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
   sha384 = "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e"
         .. "6801dd23c4a7d679ccf8a386c674cffb",
   sha512 = "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         .. "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
  -- Case 5: the RFC gives the first 128 bits only.
  {key = unhex(string.rep("0c", 20)), data = "Test With Truncation", truncate = 16,
   sha224 = "0e2aea68a90c8d37c988bcdb9fca6fa8",
   sha256 = "a3b6167473100ee06e0c796c2955552b",
   sha384 = "3abf34c3503b2a23a46efc619baef897",
   sha512 = "415fad6271580a531d4179bc891d87a6"},
  {key = unhex(string.rep("aa", 131)), data = "Test Using Larger Than Block-Size Key - Hash Key First",
   sha224 = "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
   sha256 = "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
   sha384 = "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c6"
         .. "0c2ef6ab4030fe8296248df163f44952",
   sha512 = "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         .. "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
  {key = unhex(string.rep("aa", 131)),
   data = "This is a test using a larger than block-size key and a larger than block-size data. "
       .. "The key needs to be hashed before being used by the HMAC algorithm.",
   sha224 = "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
   sha256 = "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
   sha384 = "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5"
         .. "a678cc31e799176d3860e6110c46523e",
   sha512 = "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         .. "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
}

test("HMAC-MD5 and HMAC-SHA-1: RFC 2202, one-shot and as objects", function()
  for i, case in ipairs(rfc2202) do
    local md5Key, sha1Key, data = case[1], case[2], case[3]
    same(lxyssl.hmac("md5", md5Key, data), case[4], "hmac-md5 case " .. i)
    same(lxyssl.hmac("sha1", sha1Key, data), case[5], "hmac-sha1 case " .. i)
    same(lxyssl.hmac("md5", md5Key):update(data):digest(), case[4], "hmac-md5 object case " .. i)
    local split = math.floor(#data / 3)
    local mac = lxyssl.hmac("sha1", sha1Key):update(data:sub(1, split)):update(data:sub(split + 1))
    same(mac:digest(), case[5], "hmac-sha1 object case " .. i)
  end
end)

test("HMAC-SHA-224 to -512: RFC 4231, keys longer than the block included", function()
  for i, case in ipairs(rfc4231) do
    for _, name in ipairs({"sha224", "sha256", "sha384", "sha512"}) do
      local what = "hmac-" .. name .. " case " .. i
      local oneShot = lxyssl.hmac(name, case.key, case.data)
      local object = lxyssl.hmac(name, case.key)
      for j = 1, #case.data, 10 do object:update(case.data:sub(j, j + 9)) end
      local streamed = object:digest()
      if case.truncate then
        oneShot, streamed = oneShot:sub(1, case.truncate), streamed:sub(1, case.truncate)
      end
      same(oneShot, case[name], what)
      same(streamed, case[name], what .. " in pieces")
    end
  end
end)

test("an HMAC object read along the way, reset, and fed many updates", function()
  local key, data = rfc4231[2].key, rfc4231[2].data
  local mac = lxyssl.hmac("sha256", key):update(data:sub(1, 10))
  same(mac:digest(), lxyssl.hex(lxyssl.hmac("sha256", key, data:sub(1, 10))), "half-way")
  mac:update(data:sub(11))
  same(mac:digest(), rfc4231[2].sha256, "after reading half-way")
  same(mac:digest(), rfc4231[2].sha256, "read twice")
  same(mac:reset():update(data):digest(), rfc4231[2].sha256, "after reset")
  local many = lxyssl.hmac("sha512", "k")
  for _ = 1, 10000 do many:update("0123456789") end
  assert(many:digest() == lxyssl.hmac("sha512", "k", string.rep("0123456789", 10000)))
end)

test("AES-128, -192 and -256 ECB: FIPS 197 appendix C, both ways", function()
  local plain = unhex("00112233445566778899aabbccddeeff")
  local cases = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  }
  for _, case in ipairs(cases) do
    local aes = lxyssl.aes(unhex(case[1]))
    local what = "AES-" .. (#case[1] * 4)
    same(aes:ecb_encrypt(plain), case[2], what .. " encrypt")
    assert(aes:ecb_decrypt(unhex(case[2])) == plain, what .. " decrypt")
    -- Blocks are independent in ECB: two equal blocks give two equal blocks.
    same(aes:ecb_encrypt(plain .. plain), case[2] .. case[2], what .. " two blocks")
  end
  assert(lxyssl.aes(string.rep("k", 16)):ecb_encrypt("") == "")
end)

test("AES CBC: NIST SP 800-38A F.2.1 and F.2.5, both ways, the IV left as it was", function()
  local iv = unhex("000102030405060708090a0b0c0d0e0f")
  local plain = unhex([[6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51
                        30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710]])
  local cases = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     [[7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2
       73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7]]},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     [[f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d
       39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b]]},
  }
  for _, case in ipairs(cases) do
    local aes = lxyssl.aes(unhex(case[1]))
    local what = "CBC-AES" .. (#case[1] * 4)
    same(aes:cbc_encrypt(plain, iv), case[2], what .. " encrypt")
    -- The same call again gives the same text: the object keeps no IV between calls.
    same(aes:cbc_encrypt(plain, iv), case[2], what .. " encrypt again")
    assert(aes:cbc_decrypt(unhex(case[2]), iv) == plain, what .. " decrypt")
    -- A call per block, chaining by hand with the previous cipher block as the next IV.
    local cipher, chain = unhex(case[2]), iv
    for at = 1, #plain, 16 do
      local block = aes:cbc_encrypt(plain:sub(at, at + 15), chain)
      assert(block == cipher:sub(at, at + 15), what .. " block at " .. at)
      chain = block
    end
  end
  assert(iv == unhex("000102030405060708090a0b0c0d0e0f"))
  -- Longer than one piece of the result buffer: still one chain.
  local aes = lxyssl.aes(unhex(cases[1][1]))
  local long = string.rep(plain, 1000)
  local cipher = aes:cbc_encrypt(long, iv)
  assert(#cipher == #long and cipher:sub(1, 64) == unhex(cases[1][2]))
  assert(aes:cbc_decrypt(cipher, iv) == long)
  assert(aes:ecb_decrypt(aes:ecb_encrypt(long)) == long)
end)

test("RC4: RFC 6229 keystreams at offsets 0, 16, 240 and 4080, the same call both ways", function()
  local cases = {
    {"0102030405", {[0] = "b2396305f03dc027ccc3524a0a1118a8", [16] = "6982944f18fc82d589c403a47a0d0919",
                    [240] = "28cb1132c96ce286421dcaadb8b69eae", [4080] = "068326a2118416d21f9d04b2cd1ca050"}},
    {"0102030405060708090a0b0c0d0e0f10",
     {[0] = "9ac7cc9a609d1ef7b2932899cde41b97", [16] = "5248c4959014126a6e8a84f11d1a9e1c",
      [240] = "065902e4b620f6cc36c8589f66432f2b", [4080] = "ff38265c1642c1abe8d3c2fe5e572bf8"}},
  }
  for _, case in ipairs(cases) do
    local key, what = unhex(case[1]), "RC4 with a " .. (#case[1] * 4) .. "-bit key"
    -- The keystream is the encryption of zero bytes.
    local stream = lxyssl.rc4(key):crypt(string.rep("\0", 4096))
    for offset, expected in pairs(case[2]) do
      same(stream:sub(offset + 1, offset + 16), expected, what .. " at " .. offset)
    end
    -- The object is stateful: 4080 bytes in pieces, then the 16 at offset 4080.
    local rc4 = lxyssl.rc4(key)
    for _ = 1, 255 do rc4:crypt(string.rep("\0", 16)) end
    same(rc4:crypt(string.rep("\0", 16)), case[2][4080], what .. " at 4080 in pieces")
  end
end)

test("RC4: a text comes back through a fresh object of the same key", function()
  local text = "a network message \0 with a zero byte, " .. string.rep("and more ", 2000)
  local cipher = lxyssl.rc4("secret key"):crypt(text)
  assert(#cipher == #text and cipher ~= text)
  assert(lxyssl.rc4("secret key"):crypt(cipher) == text)
  assert(lxyssl.rc4("other key"):crypt(cipher) ~= text)
  assert(lxyssl.rc4("k"):crypt("") == "")
  -- A 256-byte key, the longest.
  local long = string.rep("\7", 256)
  assert(lxyssl.rc4(long):crypt(lxyssl.rc4(long):crypt(text)) == text)
end)

test("random bytes: the length asked for, and different each time", function()
  assert(lxyssl.random(0) == "")
  local a, b = lxyssl.random(32), lxyssl.random(32)
  assert(#a == 32 and #b == 32)
  assert(a ~= b, "two draws of 32 random bytes are equal")
  -- More than one request of the generator; every byte value shows up in 100,000 bytes.
  local big = lxyssl.random(100000)
  assert(#big == 100000)
  local seen = {}
  for i = 1, #big do seen[big:byte(i)] = true end
  for value = 0, 255 do assert(seen[value], "byte " .. value .. " never drawn") end
end)

test("argument errors are Lua errors that say what is wrong", function()
  local aes = lxyssl.aes(string.rep("k", 16))
  local rc4 = lxyssl.rc4("key")
  local iv = string.rep("i", 16)
  -- Each call is a statement of its own, so that the message names the function.
  local cases = {
    {"bad argument #1 to 'hash' (unknown hash 'sha3'; md5, sha1, sha224, sha256, sha384 or sha512 expected)",
     function() lxyssl.hash("sha3") end},
    {"bad argument #1 to 'hmac' (unknown hash 'SHA256'", function() lxyssl.hmac("SHA256", "key") end},
    {"bad argument #1 to 'hash' (string expected, got no value)", function() lxyssl.hash() end},
    {"bad argument #1 to 'sha256' (string expected, got nil)", function() lxyssl.sha256(nil) end},
    {"bad argument #1 to 'md5' (string expected, got table)", function() lxyssl.md5({}) end},
    {"bad argument #2 to 'hash' (string expected, got boolean)", function() lxyssl.hash("sha1", true) end},
    {"bad argument #2 to 'hmac' (string expected, got no value)", function() lxyssl.hmac("md5") end},
    {"bad argument #3 to 'hmac' (string expected, got nil)", function() lxyssl.hmac("md5", "key", nil) end},
    {"bad argument #1 to 'rc4' (key must be 1 to 256 bytes, got 0)", function() lxyssl.rc4("") end},
    {"bad argument #1 to 'rc4' (key must be 1 to 256 bytes, got 257)",
     function() lxyssl.rc4(string.rep("k", 257)) end},
    {"bad argument #1 to 'rc4' (string expected, got nil)", function() lxyssl.rc4(nil) end},
    {"bad argument #1 to 'aes' (key must be 16, 24 or 32 bytes, got 15)",
     function() lxyssl.aes(string.rep("k", 15)) end},
    {"bad argument #1 to 'aes' (key must be 16, 24 or 32 bytes, got 0)", function() lxyssl.aes("") end},
    -- Called as methods, the argument numbers leave out self.
    {"bad argument #1 to 'ecb_encrypt' (length must be a multiple of 16 bytes, got 5)",
     function() aes:ecb_encrypt("short") end},
    {"bad argument #1 to 'ecb_decrypt' (length must be a multiple of 16 bytes, got 17)",
     function() aes:ecb_decrypt(string.rep("x", 17)) end},
    {"bad argument #1 to 'cbc_encrypt' (length must be a multiple of 16 bytes, got 31)",
     function() aes:cbc_encrypt(string.rep("x", 31), iv) end},
    {"bad argument #2 to 'cbc_decrypt' (iv must be 16 bytes, got 8)",
     function() aes:cbc_decrypt(string.rep("x", 32), string.rep("i", 8)) end},
    {"bad argument #2 to 'cbc_encrypt' (iv must be 16 bytes, got 0)", function() aes:cbc_encrypt("", "") end},
    {"bad argument #2 to 'cbc_encrypt' (string expected, got no value)",
     function() aes:cbc_encrypt(string.rep("x", 16)) end},
    {"bad argument #1 to 'update' (string expected, got nil)", function() lxyssl.sha1():update(nil) end},
    {"bad argument #1 to 'update' (string expected, got nil)",
     function() lxyssl.hmac("sha1", "k"):update(nil) end},
    {"bad argument #1 to 'crypt' (string expected, got no value)", function() rc4:crypt() end},
    -- A method on an object of another kind, or on no object.
    {"calling 'ecb_encrypt' on bad self (lxyssl.aes expected, got table)",
     function() local fake = {ecb_encrypt = aes.ecb_encrypt}; fake:ecb_encrypt(iv) end},
    {"(lxyssl.rc4 expected, got userdata)", function() rc4.crypt(aes, "x") end},
    {"(lxyssl.hash expected, got table)", function() lxyssl.md5().update({}, "x") end},
    {"(lxyssl.hmac expected, got userdata)", function() lxyssl.hmac("md5", "k").digest(lxyssl.md5()) end},
    {"(lxyssl.aes expected, got no value)", function() aes.cbc_decrypt() end},
    {"bad argument #1 to 'random' (count must be a whole number from 0 to 67108864)",
     function() lxyssl.random(-1) end},
    {"bad argument #1 to 'random' (count must be a whole number from 0 to 67108864)",
     function() lxyssl.random(1.5) end},
    {"bad argument #1 to 'random' (count must be a whole number from 0 to 67108864)",
     function() lxyssl.random(0 / 0) end},
    {"bad argument #1 to 'random' (count must be a whole number from 0 to 67108864)",
     function() lxyssl.random(2 ^ 40) end},
    {"bad argument #1 to 'random' (number expected, got string)", function() lxyssl.random("many") end},
    {"bad argument #1 to 'hex' (string expected, got nil)", function() lxyssl.hex(nil) end},
  }
  for _, case in ipairs(cases) do
    t.expectError(case[1], case[2])
  end
end)

test("the objects' metatables are closed to scripts, and collected objects free their contexts", function()
  for _, object in ipairs({lxyssl.md5(), lxyssl.hmac("sha1", "k"), lxyssl.rc4("k"), lxyssl.aes(string.rep("k", 32))}) do
    local mt = getmetatable(object)
    assert(type(mt) == "string" and mt:find("^lxyssl%."), tostring(mt))
    assert(tostring(object):find("^lxyssl%."))
  end
  assert(tostring(lxyssl.sha384()) == "lxyssl.hash: sha384")
  assert(tostring(lxyssl.aes(string.rep("k", 24))) == "lxyssl.aes: 192 bits")
  -- Many short-lived objects: their __gc frees each context (the ASan build checks for leaks).
  for i = 1, 2000 do
    lxyssl.sha512():update("x")
    lxyssl.hmac("sha256", string.rep("k", i % 200)):update("x"):digest()
    lxyssl.aes(string.rep("k", 16)):cbc_encrypt(string.rep("x", 16), string.rep("i", 16))
    lxyssl.rc4("k"):crypt("x")
  end
  collectgarbage()
  collectgarbage()
end)
