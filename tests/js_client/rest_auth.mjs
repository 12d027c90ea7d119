// The platform's official client against the cloud server: single rows, counts on writes,
// column defaults, PostgREST's error codes, and the auth service's error codes. Prints one
// JSON object of what it saw; the C++ side judges it.
import { createClient } from '@supabase/supabase-js';

const url = process.env.VP_CLOUD_URL;
const key = process.env.VP_CLOUD_KEY;
const email = process.env.VP_USER_EMAIL;
const password = process.env.VP_USER_PASSWORD;

// Realtime is not spoken here; Node 20 has no WebSocket of its own for the client to find.
class NoSocket {
  constructor() {
    throw new Error('realtime is not used by this script');
  }
}
const client = () =>
  createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: NoSocket } });
const seen = (result) => ({
  status: result.status,
  data: result.data ?? null,
  count: result.count ?? null,
  code: result.error?.code ?? null,
  details: result.error?.details ?? null,
  message: result.error?.message ?? null,
});

const out = {};
try {
  const db = client();
  for (const [name, narrow] of [
    ['zero', (q) => q.eq('id', 99)],
    ['one', (q) => q.eq('id', 1)],
    ['two', (q) => q.in('id', [1, 2])],
  ]) {
    out[`single_${name}`] = seen(await narrow(db.from('js_items').select('id,name')).single());
  }
  out.maybeSingleNone = seen(await db.from('js_items').select('id').eq('id', 99).maybeSingle());
  out.insertSingle = seen(await db.from('js_items').insert({ id: 10, name: 'ten' }).select('id,name').single());
  out.insertTwoSingle = seen(await db.from('js_items').insert([{ id: 11 }, { id: 12 }]).select('id').single());
  out.afterRefusedInsert = seen(await db.from('js_items').select('id').in('id', [11, 12]));
  out.rpcSingle = seen(await db.rpc('js_items_all').eq('id', 2).single());
  out.rpcSingleMany = seen(await db.rpc('js_items_all').single());
  out.rpcFiltered = seen(
    await db.rpc('js_items_all', {}, { count: 'exact' }).gt('id', 1).order('id', { ascending: false }).range(0, 1),
  );
  out.rpcGet = seen(await db.rpc('js_items_from', { first: 2 }, { get: true }).lt('id', 4).order('id'));
  out.updateCount = seen(await db.from('js_items').update({ note: 'x' }, { count: 'exact' }).in('id', [1, 2, 3]));
  out.deleteCount = seen(await db.from('js_items').delete({ count: 'exact' }).in('id', [3, 10]));
  out.missingDefault = seen(
    await db.from('js_defaults').insert([{ name: 'a' }, { score: 1 }], { defaultToNull: false }).select('name,score'),
  );
  out.missingNull = seen(await db.from('js_defaults').insert([{ name: 'b' }, { score: 2 }]));
  out.unknownColumn = seen(await db.from('js_items').select('nope'));
  out.unknownFilter = seen(await db.from('js_items').select('id').eq('nope', 1));
  out.anonDenied = seen(await db.from('js_private').select('*'));
  out.duplicate = seen(await db.from('js_items').insert({ id: 1 }));

  const wrong = await db.auth.signInWithPassword({ email, password: 'not-the-password' });
  out.wrongPassword = { status: wrong.error?.status ?? null, code: wrong.error?.code ?? null, message: wrong.error?.message ?? null };
  const badRefresh = await db.auth.refreshSession({ refresh_token: 'no-such-refresh-token' });
  out.badRefresh = { status: badRefresh.error?.status ?? null, code: badRefresh.error?.code ?? null };
  const weak = await db.auth.signUp({ email: `weak-${Date.now()}@example.com`, password: 'short' });
  out.weakPassword = {
    status: weak.error?.status ?? null,
    code: weak.error?.code ?? null,
    name: weak.error?.name ?? null,
    reasons: weak.error?.reasons ?? null,
  };
  const taken = await db.auth.signUp({ email, password: 'password-123' });
  out.takenAddress = { status: taken.error?.status ?? null, code: taken.error?.code ?? null };
  const signedIn = await db.auth.signInWithPassword({ email, password });
  out.signedIn = { hasSession: !!signedIn.data?.session, code: signedIn.error?.code ?? null };
  out.signedInDenied = seen(await db.from('js_private').select('*'));
} catch (error) {
  out.failure = String(error?.stack ?? error);
}
console.log(JSON.stringify(out));
process.exit(0);
