// The peer poll: the same timer poll as morvane-floor, made by nodes7, a pure-JavaScript S7
// client. It connects with rack 0, slot 2, reads timers START .. START+COUNT-1, prints one line
// per timer ("T<n> <word as 4 hex digits>", as morvane-floor does) and closes the connection.
//
//   node bench/peer.js ADDRESS START COUNT
//
// How nodes7 makes the poll, and what that means beside the other two programs:
// - It has no call for the controller's clock, so the peer reads no clock.
// - A timer is an item of its own ("T0", "T1", ...); nodes7 packs as many items into one request
//   as the PDU holds and sends up to 8 requests at once. A CPU (and Snap7's server) answers at
//   most 20 items per request, so the peer asks for PDU 240, which keeps a request at 19 items:
//   127 timers take 7 requests.
// - nodes7 writes a timer's number times 8 into the request, as it does for bit addresses, so
//   item "T<n>" reaches timer 8n of a controller that numbers timers directly (Snap7's does).
//   The benchmark's simulated controller serves those timers too; the work is the same.
// - After the connection has closed, nodes7 keeps a 3.5 s reset timer running, so the poll ends
//   the process itself once the connection is dropped.
'use strict';

const NodeS7 = require('nodes7');

const [address, startText, countText] = process.argv.slice(2);
const start = Number.parseInt(startText, 10);
const count = Number.parseInt(countText, 10);
if (!address || !(start >= 0) || !(count >= 1 && count <= 127)) {
  process.stderr.write('usage: node peer.js ADDRESS START COUNT (COUNT 1 to 127)\n');
  process.exit(2);
}

const items = [];
for (let i = 0; i < count; ++i) items.push('T' + (start + i));

const plc = new NodeS7({ silent: true });
plc.requestMaxPDU = 240;
plc.initiateConnection({ host: address, port: 102, rack: 0, slot: 2, timeout: 5000 }, (connectError) => {
  if (connectError) {
    process.stdout.write('error connect ' + connectError + '\n');
    process.exitCode = 1;
    plc.dropConnection(() => process.exit());
    return;
  }
  plc.addItems(items);
  plc.readAllItems((anythingBad, values) => {
    let text = '';
    for (const item of items) {
      const value = values[item];
      text += typeof value === 'number'
        ? item + ' ' + (value & 0xffff).toString(16).toUpperCase().padStart(4, '0') + '\n'
        : item + ' error\n';
    }
    process.stdout.write(text);
    if (anythingBad) process.exitCode = 1;
    plc.dropConnection(() => process.exit());
  });
});
