// A plain client of a live room, with the npm `ws` package: joins the room given as the
// first argument, says "open" (and sends the second argument, when given), prints the first
// frame it receives and leaves, or prints the code the relay closed it with.
import WebSocket from 'ws';

const socket = new WebSocket(process.argv[2]);
const quit = setTimeout(() => {
  console.log('timeout');
  process.exit(2);
}, 20000);
socket.on('open', () => {
  console.log('open');
  if (process.argv[3]) socket.send(process.argv[3]);
});
socket.on('message', (data, isBinary) => {
  console.log((isBinary ? 'binary ' : 'text ') + data.toString('utf8'));
  clearTimeout(quit);
  socket.close(1000);
});
socket.on('close', (code) => {
  console.log('close ' + code);
  process.exit(0);
});
socket.on('error', (e) => {
  console.log('error ' + e.message);
  process.exit(1);
});
