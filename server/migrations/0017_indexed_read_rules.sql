-- The read rules of the synced rows, written so that PostgreSQL finds a reader's rows through
-- the owner index. The owner's rule and the mentor's were two permissive policies, which
-- PostgreSQL joins with OR; an OR whose one side is a sub-select cannot use an index, so
-- every read scanned every user's rows. Each table now has one read policy with the same
-- rule behind conditions that it implies: the row's owner is the reader or one of the
-- reader's active mentees (the only owners a mentor's rule ever reaches), and lies between
-- the least and the greatest of them. Those are worked out once per statement and are index
-- conditions. The bounds look redundant but are not: PostgreSQL guesses ten values for an
-- array it cannot see, which on a server of few users reads as most of the table, while a
-- range between two unknown values reads as a small slice.
-- Safe to run again.

-- The caller and the students of the caller's active relationships as mentor, in order.
-- PL/pgSQL keeps its plan for the session; each read calls this three times.
create or replace function mentoring.reader_ids() returns uuid[]
  language plpgsql stable security definer set search_path = ''
as $$
begin
  return array(select auth.uid()
               union
               select r.student_id from public.mentor_relationships r
                where r.mentor_id = auth.uid() and r.status = 'active'
               order by 1);
end
$$;
revoke all on function mentoring.reader_ids() from public;
grant execute on function mentoring.reader_ids() to authenticated;

-- The mentor's rule of each table is taken as it stands, so the rules read exactly as before.
do $$
declare
  item record;
begin
  for item in
    select m.tablename, m.qual as mentor_rule
      from pg_policies m
      join pg_policies o on o.schemaname = m.schemaname and o.tablename = m.tablename
                        and o.policyname = 'owner_select' and o.cmd = 'SELECT'
     where m.schemaname = 'public' and m.policyname = 'mentor_select' and m.cmd = 'SELECT'
       and m.permissive = 'PERMISSIVE' and o.permissive = 'PERMISSIVE'
       and o.qual = '(user_id = ( SELECT auth.uid() AS uid))'
  loop
    execute format('drop policy if exists reader_select on public.%I', item.tablename);
    execute format('create policy reader_select on public.%I for select to authenticated
                      using (user_id = any ((select mentoring.reader_ids())::uuid[])
                             and user_id >= (select (mentoring.reader_ids())[1])
                             and user_id <= (select r[array_upper(r, 1)] from mentoring.reader_ids() r)
                             and (user_id = (select auth.uid()) or (%s)))',
                   item.tablename, item.mentor_rule);
    execute format('drop policy owner_select on public.%I', item.tablename);
    execute format('drop policy mentor_select on public.%I', item.tablename);
  end loop;
end $$;

-- Profiles: one's own, and the other parties' of one's relationships.
drop policy if exists profiles_select_reader on public.profiles;
create policy profiles_select_reader on public.profiles for select to authenticated
  using (id = any (array[(select auth.uid())] || array(select mentoring.party_ids())));
drop policy if exists profiles_select_own on public.profiles;
drop policy if exists profiles_select_party on public.profiles;
