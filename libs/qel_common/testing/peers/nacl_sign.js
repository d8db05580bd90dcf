// Signs a message with tweetnacl, an Ed25519 implementation independent of libsodium. Reads one
// JSON request on stdin: {"seed": BASE64 (32 bytes), "message": BASE64} and prints the combined
// signed message (signature, then message) as base64.
'use strict';
const nacl = require('tweetnacl');
const fs = require('fs');

const request = JSON.parse(fs.readFileSync(0, 'utf8'));
const pair = nacl.sign.keyPair.fromSeed(new Uint8Array(Buffer.from(request.seed, 'base64')));
const signed = nacl.sign(new Uint8Array(Buffer.from(request.message, 'base64')), pair.secretKey);
process.stdout.write(Buffer.from(signed).toString('base64'));
