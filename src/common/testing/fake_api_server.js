// A fake API server for the switch grant, on tweetnacl and node:crypto, independent of libsodium.
//   node fake_api_server.js DEVICE-PUBLIC-KEY-BASE64 SWITCH-CODE ANSWER...
// Prints its port, then answers the Nth POST with ANSWER N (the last one repeats): "STATUS BODY",
// or "hang" (never answers); a POST to /count answers how many others came. Each other request is printed as a JSON line: path, the body's member
// names in order, its members, and whether the verifier and signature check out.
'use strict';
const http = require('http');
const crypto = require('crypto');
const path = require('path');
const nacl = require(path.join(__dirname, '../../../libs/qel_common/testing/peers/node_modules/tweetnacl'));

const VERIFIER_LABEL = 'varno/switch-verifier1';
const SIGNATURE_LABEL = 'varno/grant-1';
const [publicKey, switchCode, ...answers] = process.argv.slice(2);
const devicePublic = Buffer.from(publicKey, 'base64');

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest();
const expectedVerifier = sha256(Buffer.concat([Buffer.from(VERIFIER_LABEL), Buffer.from(sha256(Buffer.from(switchCode)).toString('base64'))])).toString('base64');

let served = 0;
const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        if (req.url === '/count') {
            res.end(String(served));
            return;
        }
        const record = { path: req.url, raw: text };
        try {
            const body = JSON.parse(text);
            record.members = Object.keys(body);
            record.body = body;
            const message = Buffer.concat([Buffer.from(SIGNATURE_LABEL), Buffer.from(body.id), Buffer.from([0]),
                                           Buffer.from(body.switch_code_verifier), Buffer.from([0]),
                                           Buffer.from(body.timestamp)]);
            record.verifier_ok = body.switch_code_verifier === expectedVerifier;
            record.signature_ok = nacl.sign.detached.verify(message, Buffer.from(body.signature, 'base64'), devicePublic);
        } catch (e) {
            record.error = e.message;
        }
        process.stdout.write(JSON.stringify(record) + '\n');
        const answer = answers[Math.min(served, answers.length - 1)] || '200 {}';
        served += 1;
        if (answer === 'hang') {
            return;
        }
        const space = answer.indexOf(' ');
        res.writeHead(Number(answer.slice(0, space)), { 'Content-Type': 'application/json' });
        res.end(answer.slice(space + 1));
    });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(server.address().port + '\n'));
