// Drives the live time recording of a running service through jayson, a JSON-RPC 2.0 client library
// that knows nothing of the service. Prints one JSON object with what each call answered; an error answer
// where a result was expected ends the script with that error.
//   OV_PORT, OV_TOKEN, OV_PROJECT, OV_DAY (yyyy-mm-dd) come from the test.
'use strict';
const { call, result, run } = require('./rpc');

async function main() {
  const day = process.env.OV_DAY;
  const out = {};
  const started = await result('TimestampStart',
    [day + 'T08:00:00', 'Europe/Berlin', '', process.env.OV_PROJECT, '', 'first%20steps', '', '', 'Office', -1, -1]);
  out.start = started;
  out.active = await result('GetActiveTimestamp', ['']);
  out.paused = await result('TimestampPause', [day + 'T08:30:00', '']);
  out.resumed = await result('TimestampPause', [day + 'T08:40:00', '']);
  out.commented = await result('TimestampSetComment', [started.times_nr, 'with "quotes" \\ and %C3%BC']);
  out.stopped = await result('TimestampStop', [day + 'T09:45:30', '', '']);
  out.read = await result('GetTimestamp', [started.times_nr]);
  out.unknown = (await call('NoSuchMethod', [])).error;
  out.wrongType = (await call('GetTimestamp', [42])).error;
  out.failure = (await call('TimestampStop', [day + 'T10:00:00', '', ''])).error;
  return out;
}

run(main);
