// Drives the live time recording of a running service through jayson, a JSON-RPC 2.0 client library
// that knows nothing of the service. Prints one JSON object with what each call answered.
//   OV_PORT, OV_TOKEN, OV_PROJECT, OV_DAY (yyyy-mm-dd) come from the test.
'use strict';
const { call, run } = require('./rpc');

async function main() {
  const day = process.env.OV_DAY;
  const out = {};
  const started = await call('TimestampStart',
    [day + 'T08:00:00', 'Europe/Berlin', '', process.env.OV_PROJECT, '', 'first%20steps', '', '', 'Office', -1, -1]);
  out.start = started.result;
  out.active = (await call('GetActiveTimestamp', [''])).result;
  out.paused = (await call('TimestampPause', [day + 'T08:30:00', ''])).result;
  out.resumed = (await call('TimestampPause', [day + 'T08:40:00', ''])).result;
  out.commented = (await call('TimestampSetComment', [started.result.times_nr, 'with "quotes" \\ and %C3%BC'])).result;
  out.stopped = (await call('TimestampStop', [day + 'T09:45:30', '', ''])).result;
  out.read = (await call('GetTimestamp', [started.result.times_nr])).result;
  out.unknown = (await call('NoSuchMethod', [])).error;
  out.wrongType = (await call('GetTimestamp', [42])).error;
  out.failure = (await call('TimestampStop', [day + 'T10:00:00', '', ''])).error;
  return out;
}

run(main);
