// Opens our current "00" boxes and seals legacy zero-nonce boxes with tweetnacl, an
// implementation independent of libsodium. Reads one JSON request on stdin:
//   {"op": "open", "uid": TEXT, "box": BASE64}        -> prints the plaintext as base64, or FAIL
//   {"op": "seal_legacy", "uid": TEXT, "plain": BASE64} -> prints the box as base64
'use strict';
const nacl = require('tweetnacl');
const fs = require('fs');

const request = JSON.parse(fs.readFileSync(0, 'utf8'));
// The machine key: the first 32 bytes of the UID, zero-padded.
const key = new Uint8Array(32);
key.set(Buffer.from(request.uid, 'utf8').subarray(0, 32));

if (request.op === 'open') {
    const box = new Uint8Array(Buffer.from(request.box, 'base64'));
    const plain = nacl.secretbox.open(box.subarray(25), box.subarray(1, 25), key);
    process.stdout.write(plain === null ? 'FAIL' : Buffer.from(plain).toString('base64'));
} else if (request.op === 'seal_legacy') {
    const plain = new Uint8Array(Buffer.from(request.plain, 'base64'));
    const box = nacl.secretbox(plain, new Uint8Array(24), key);
    process.stdout.write(Buffer.from(box).toString('base64'));
} else {
    process.exit(2);
}
