// A WebRTC peer on werift for the data-channel tests, driven by JSON lines on stdin; it answers
// and reports by JSON lines on stdout. It writes and reads the endpoint text and the fragment
// format on its own (an independent implementation of both).
//
// Commands ({"cmd": ...}):
//   offer {relay, ice, channels: [{label, ordered, maxRetransmits}]}  -> {"endpoint"}
//   answer {relay, ice, endpoint}                                     -> {"endpoint"}
//   remote_answer {endpoint}; candidate {json}; channel {label, ordered, maxRetransmits}
//   send {label, size, seed}: one message of `size` bytes (byte i = (seed + i) & 255), fragmented
//   raw {label, base64}: one data-channel message as it is ("" the empty message)
//   echo {label}: every whole message received on the channel goes back
//   sink {label, count}: reports {"event":"sunk", bytes} after every `count` messages
//   close: every channel, then the connection
// Events: candidate {json}, gathered, state {state}, open {label}, closed {label},
//   message {label, size, sha256}.
"use strict";

const crypto = require("crypto");
const readline = require("readline");
const { RTCPeerConnection } = require("werift");

const FRAG_END = 0;
const FRAG_MORE = 1;
const PIECE = 60000;

let pc = null;
const channels = new Map();

function emit(object) {
  process.stdout.write(JSON.stringify(object) + "\n");
}

function encodeEndpoint(description, relay) {
  const lines = description.sdp.split("\n").map((l) => l.replace(/\r$/, ""));
  if (lines.length && lines[lines.length - 1] === "") lines.pop();
  const sdp = lines
    .filter((l) => !l.startsWith("a=candidate:") && !l.startsWith("a=end-of-candidates"))
    .map((l) => l + "\r\n")
    .join("");
  const object = relay ? { sdp, type: description.type } : { ice_policy: "all", sdp, type: description.type };
  return "webrtc://" + Buffer.from(JSON.stringify(object), "utf8").toString("base64");
}

function decodeEndpoint(endpoint) {
  if (!endpoint.startsWith("webrtc://")) throw new Error("not a webrtc endpoint");
  const json = JSON.parse(Buffer.from(endpoint.slice(9), "base64").toString("utf8"));
  return { type: json.type, sdp: json.sdp };
}

function attach(channel) {
  const state = { channel, parts: [], mode: "report", sink: null };
  channels.set(channel.label, state);
  channel.stateChanged.subscribe((s) => {
    if (s === "open") emit({ event: "open", label: channel.label });
    if (s === "closed") emit({ event: "closed", label: channel.label });
  });
  if (channel.readyState === "open") emit({ event: "open", label: channel.label });
  channel.onMessage.subscribe((data) => {
    const buffer = typeof data === "string" ? Buffer.from(data) : data;
    if (buffer.length === 0) return;
    state.parts.push(buffer.subarray(1));
    if (buffer[0] === FRAG_MORE) return;
    const whole = Buffer.concat(state.parts);
    state.parts = [];
    if (state.mode === "echo") {
      sendMessage(channel, whole);
    } else if (state.mode === "sink") {
      state.sink.left -= 1;
      state.sink.bytes += whole.length;
      if (state.sink.left === 0) {
        emit({ event: "sunk", label: channel.label, bytes: state.sink.bytes });
        state.sink.left = state.sink.count;
        state.sink.bytes = 0;
      }
    } else {
      const sha256 = crypto.createHash("sha256").update(whole).digest("hex");
      emit({ event: "message", label: channel.label, size: whole.length, sha256 });
    }
  });
  return state;
}

function sendMessage(channel, bytes) {
  if (bytes.length === 0) {
    channel.send(Buffer.from([FRAG_END]));
    return;
  }
  for (let offset = 0; offset < bytes.length; offset += PIECE) {
    const piece = bytes.subarray(offset, Math.min(offset + PIECE, bytes.length));
    const header = offset + PIECE < bytes.length ? FRAG_MORE : FRAG_END;
    channel.send(Buffer.concat([Buffer.from([header]), piece]));
  }
}

function pattern(size, seed) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (seed + i) & 255;
  return bytes;
}

function makePeer(request) {
  pc = new RTCPeerConnection({
    iceServers: request.ice || [],
    iceTransportPolicy: request.relay ? "relay" : "all",
    iceUseIpv6: false,
  });
  pc.onIceCandidate.subscribe((candidate) => {
    if (candidate) emit({ event: "candidate", json: JSON.stringify(candidate.toJSON()) });
  });
  pc.iceGatheringStateChange.subscribe((s) => {
    if (s === "complete") emit({ event: "gathered" });
  });
  pc.connectionStateChange.subscribe((s) => emit({ event: "state", state: s }));
  pc.onDataChannel.subscribe((channel) => attach(channel));
}

function makeChannel(spec) {
  const options = { ordered: spec.ordered !== false };
  if (spec.maxRetransmits !== undefined) options.maxRetransmits = spec.maxRetransmits;
  return attach(pc.createDataChannel(spec.label, options));
}

async function handle(request) {
  switch (request.cmd) {
    case "offer": {
      makePeer(request);
      for (const spec of request.channels || [{ label: "bootstrap" }]) makeChannel(spec);
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      return { endpoint: encodeEndpoint(offer, request.relay) };
    }
    case "answer": {
      makePeer(request);
      await pc.setRemoteDescription(decodeEndpoint(request.endpoint));
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      return { endpoint: encodeEndpoint(answer, request.relay) };
    }
    case "remote_answer":
      await pc.setRemoteDescription(decodeEndpoint(request.endpoint));
      return {};
    case "candidate":
      await pc.addIceCandidate(JSON.parse(request.json));
      return {};
    case "channel":
      makeChannel(request);
      return {};
    case "send":
      sendMessage(channels.get(request.label).channel, pattern(request.size, request.seed || 0));
      return {};
    case "raw": {
      const channel = channels.get(request.label).channel;
      const bytes = Buffer.from(request.base64, "base64");
      if (bytes.length > 0) {
        channel.send(bytes);
      } else {
        // werift would send an empty DATA chunk, which SCTP forbids; an empty message goes out
        // as the standard one-byte "binary empty" message (PPID 57), as browsers send it.
        const transport = pc.sctpTransport;
        transport.dataChannelQueue.push([channel, 57, Buffer.from([0])]);
        transport.dataChannelFlush();
      }
      return {};
    }
    case "echo":
      channels.get(request.label).mode = "echo";
      return {};
    case "sink": {
      const state = channels.get(request.label);
      state.mode = "sink";
      state.sink = { count: request.count, left: request.count, bytes: 0 };
      return {};
    }
    case "close": {
      for (const state of channels.values()) state.channel.close();
      // The stream resets must leave before the transport goes, or the far end never hears them.
      const deadline = Date.now() + 2000;
      while ([...channels.values()].some((s) => s.channel.readyState !== "closed") && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      await pc.close();
      return {};
    }
    default:
      throw new Error("unknown command " + request.cmd);
  }
}

// Commands run one after the other, in the order they came.
let queue = Promise.resolve();
readline.createInterface({ input: process.stdin }).on("line", (line) => {
  queue = queue.then(async () => {
    try {
      emit({ reply: await handle(JSON.parse(line)) });
    } catch (error) {
      emit({ reply: null, error: String(error && error.message ? error.message : error) });
    }
  });
});
process.stdin.on("end", () => queue.then(() => process.exit(0)));
