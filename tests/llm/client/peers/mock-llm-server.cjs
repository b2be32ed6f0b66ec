// Starts the npm package @dwmkerr/mock-llm (an OpenAI-compatible mock server)
// on 127.0.0.1 at a free port and prints "PORT <n>" once it listens. Its
// default rules echo the last user message; the chat answer is given the
// "created" and choice "index" members the vendors send (the mock's own
// default leaves them out). Streamed answers come in small, quick chunks.
const { createRequire } = require('node:module');

const peerRequire = createRequire(process.env.QUILLMAR_NODE_MODULES + '/');
const { createServer } = peerRequire('@dwmkerr/mock-llm/dist/server.js');
const { getDefaultConfig } = peerRequire('@dwmkerr/mock-llm/dist/config.js');

const config = getDefaultConfig();
config.streaming = { chunkSize: 4, chunkIntervalMs: 2 };
const chat = config.rules.find((rule) => rule.path === '/v1/chat/completions');
chat.response.content = chat.response.content
  .replace('"object": "chat.completion",', '"object": "chat.completion",\n  "created": 1700000000,')
  .replace('"choices": [{', '"choices": [{\n    "index": 0,');
const app = createServer(config, '127.0.0.1', 0);
const server = app.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
