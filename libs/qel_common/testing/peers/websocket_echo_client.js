// npm ws's own client for the WebSocket benchmark: COUNT binary messages of BYTES, each sent once
// the echo of the previous one is back, to ws://127.0.0.1:PORT; prints the milliseconds taken.
// Usage: node websocket_echo_client.js PORT COUNT BYTES
'use strict';
const WebSocket = require('ws');

const [port, count, bytes] = process.argv.slice(2).map(Number);
const message = Buffer.alloc(bytes, 0x5a);
const socket = new WebSocket(`ws://127.0.0.1:${port}/`, { perMessageDeflate: false });
let left = count;
let started = 0n;
socket.on('open', () => {
  started = process.hrtime.bigint();
  socket.send(message);
});
socket.on('message', () => {
  left -= 1;
  if (left > 0) {
    socket.send(message);
    return;
  }
  console.log(Number(process.hrtime.bigint() - started) / 1e6);
  socket.close();
});
