// Feeds event streams to the npm package eventsource-parser and prints the
// events it dispatches. Input (argv[2], a JSON file): an array of streams,
// each {"text": "...", "splits": [offsets]}; the text is fed in pieces cut at
// the given UTF-16 offsets. Output (stdout): a JSON array with, per stream, the
// list of {"id", "event", "data"} it dispatched (absent id and event as null).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(process.env.QUILLMAR_NODE_MODULES + '/');
const { createParser } = require('eventsource-parser');

const streams = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const results = streams.map(({ text, splits }) => {
  const events = [];
  const parser = createParser({
    onEvent: (event) =>
      events.push({ id: event.id ?? null, event: event.event ?? null, data: event.data }),
  });
  let start = 0;
  for (const offset of [...splits, text.length]) {
    if (offset > start) parser.feed(text.slice(start, offset));
    start = Math.max(start, offset);
  }
  return events;
});
process.stdout.write(JSON.stringify(results));
