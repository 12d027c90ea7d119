-- Token buckets of the auth routes' limits, kept here so that every server process of one
-- deployment counts the same tries: a bucket holds `p_count` tries and refills them evenly over
-- `p_window_seconds`. The answer is 0 when a try was taken, else the whole seconds (at least
-- 1) until the next one. Rows of buckets that have filled up again are removed now and then,
-- so a flood of new keys cannot grow the table without end.
create table if not exists auth.rate_limit_buckets (
  key text primary key,
  tries double precision not null,
  at timestamptz not null,
  full_at timestamptz not null
);
create index if not exists rate_limit_buckets_full_at on auth.rate_limit_buckets (full_at);
revoke all on auth.rate_limit_buckets from public;

create or replace function auth.rate_limit_take(p_key text, p_count integer, p_window_seconds integer)
returns integer
language plpgsql volatile security definer set search_path = ''
as $$
declare
  v_now timestamptz := clock_timestamp();
  v_per_second double precision;
  v_tries double precision;
  v_at timestamptz;
  v_wait integer := 0;
begin
  if p_count <= 0 or p_window_seconds <= 0 then
    return 0;
  end if;
  v_per_second := p_count::double precision / p_window_seconds;
  insert into auth.rate_limit_buckets as b (key, tries, at, full_at)
  values (p_key, p_count, v_now, v_now)
  on conflict (key) do nothing;
  select b.tries, b.at into v_tries, v_at from auth.rate_limit_buckets b
   where b.key = p_key for update;
  if not found then
    return 0;  -- swept just now: it was whole
  end if;
  v_tries := least(p_count::double precision,
                   v_tries + greatest(0, extract(epoch from (v_now - v_at))) * v_per_second);
  if v_tries >= 1 then
    v_tries := v_tries - 1;
  else
    v_wait := greatest(1, ceil((1 - v_tries) / v_per_second)::integer);
  end if;
  update auth.rate_limit_buckets
     set tries = v_tries, at = v_now,
         full_at = v_now + make_interval(secs => (p_count - v_tries) / v_per_second)
   where key = p_key;
  -- About one call in a hundred sweeps a few buckets that are whole again.
  if random() < 0.01 then
    delete from auth.rate_limit_buckets
     where key in (select key from auth.rate_limit_buckets where full_at < v_now limit 1000);
  end if;
  return v_wait;
end
$$;

revoke all on function auth.rate_limit_take(text, integer, integer) from public;
grant execute on function auth.rate_limit_take(text, integer, integer) to authenticator;
