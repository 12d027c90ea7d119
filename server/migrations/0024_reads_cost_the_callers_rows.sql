-- Reads that cost the caller's rows, in whatever order the caller asks for them.
--
-- Each owner-scoped table gets an index on its owner followed by its key, so that the rows of
-- one owner come out in key order: the app's paged reads of its own rows ("user_id=eq.<me>"
-- with "order=id") walk that index and stop at the page's end.
--
-- A read without its own owner filter leaves the owner to the read rule, which PostgreSQL
-- cannot see into. When one account holds most of a table, PostgreSQL guessed that any
-- caller owns a good share of it and walked the key index through every account's rows to
-- find a page in key order (a one-row account paid for a million foreign rows). The read rule
-- now bounds the owner a second time, by its text: a second range of unknown ends, which
-- PostgreSQL takes for a small slice, so that it finds the caller's rows by the owner index
-- and sorts only those. The bounds hold every row the rule lets through, so the rule reads
-- exactly as before.
-- Safe to run again.

do $$
declare
  item record;
  key_columns text;
  key_names text;
  index_name text;
begin
  for item in
    select c.oid, c.relname, owner_column.attname as owner
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
      join lateral (
        select a.attname from pg_attribute a
         where a.attrelid = c.oid and not a.attisdropped and a.attnum > 0
           and a.attname = case c.relname when 'invite_codes' then 'mentor_id'
                                          when 'comment_notifications' then 'recipient_id'
                                          when 'trade_comments' then 'author_id'
                                          else 'user_id' end) owner_column on true
     where c.relkind = 'r' and c.relrowsecurity and c.relname <> 'profiles'
  loop
    select string_agg(format('%I', a.attname), ', ' order by k.n), string_agg(a.attname, ',' order by k.n)
      into key_columns, key_names
      from pg_index i
      cross join lateral unnest(i.indkey::int2[]) with ordinality as k(attnum, n)
      join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
     where i.indrelid = item.oid and i.indisprimary;
    -- A key that holds the owner already serves (the roster's and the devices' tables).
    continue when key_columns is null or item.owner = any (string_to_array(key_names, ','));
    index_name := left(item.relname || '_' || item.owner || '_' || replace(key_names, ',', '_'), 59) || '_idx';
    continue when to_regclass(format('public.%I', index_name)) is not null;
    execute format('create index %I on public.%I (%I, %s)', index_name, item.relname, item.owner, key_columns);
  end loop;
end $$;

do $$
declare
  item record;
begin
  for item in
    select p.tablename, p.qual from pg_policies p
     where p.schemaname = 'public' and p.policyname = 'reader_select' and p.cmd = 'SELECT'
       and p.qual not like '%COLLATE "C"%'
  loop
    execute format('drop policy reader_select on public.%I', item.tablename);
    execute format('create policy reader_select on public.%I for select to authenticated
                      using ((%s)
                             and (user_id::text collate "C") >= (select (mentoring.reader_ids())[1]::text)
                             and (user_id::text collate "C") <=
                                 (select r[array_upper(r, 1)]::text from mentoring.reader_ids() r))',
                   item.tablename, item.qual);
  end loop;
end $$;
