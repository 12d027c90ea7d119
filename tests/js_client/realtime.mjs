// The platform's official client with its default realtime options (serializer 2.0.0) over
// `ws`: user A subscribes to a table of owner-only rows, user B writes a row of its own, then A
// inserts, updates and deletes one. Prints what A's callbacks got, as JSON.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const env = process.env;
const table = env.VP_TABLE;
const print = (value) => {
  process.stdout.write(JSON.stringify(value) + '\n');
  process.exit(0);
};
const fail = (message) => print({ failure: message });
setTimeout(() => fail('timed out'), 25000);

const signIn = async (email, password) => {
  const client = createClient(env.VP_URL, env.VP_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error) fail(`sign-in: ${error.message}`);
  return { client, id: data.user.id };
};
const waitFor = async (condition) => {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 20));
};
const shape = (p) => ({ eventType: p.eventType, schema: p.schema, table: p.table, new: p.new, old: p.old });

const a = await signIn(env.VP_A_EMAIL, env.VP_A_PASSWORD);
const b = await signIn(env.VP_B_EMAIL, env.VP_B_PASSWORD);
const heard = [];
const inserts = [];
await new Promise((resolve) => {
  a.client
    .channel('notes')
    .on('postgres_changes', { event: '*', schema: 'public', table }, (p) => heard.push(shape(p)))
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table }, (p) => inserts.push(shape(p)))
    .subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') fail(`subscribe: ${status} ${error ? error.message : ''}`);
    });
});

const written = async (what, promise) => {
  const { data, error } = await promise;
  if (error) fail(`${what}: ${error.message}`);
  return data;
};
await written('B insert', b.client.from(table).insert({ user_id: b.id, body: 'theirs' }));
const [row] = await written('insert', a.client.from(table).insert({ user_id: a.id, body: 'first' }).select());
await waitFor(() => heard.length >= 1);
await written('update', a.client.from(table).update({ body: 'second' }).eq('id', row.id));
await waitFor(() => heard.length >= 2);
await written('delete', a.client.from(table).delete().eq('id', row.id));
await waitFor(() => heard.length >= 3);
// Anything else would have come by now.
await new Promise((resolve) => setTimeout(resolve, 300));
await a.client.removeAllChannels();
print({ owner: a.id, id: row.id, heard, inserts });
