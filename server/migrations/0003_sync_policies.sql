-- Who may read and write the synced rows. Every write is checked against the row as written,
-- so nobody writes a row in another's name; a row that belongs to another cannot be
-- overwritten through an upsert either (its update check fails with 42501).

do $$
declare
  t text;
begin
  foreach t in array array['table_templates', 'template_columns', 'sheets', 'broker_connections',
                           'trades', 'trade_fills', 'trade_stats_data', 'trade_images',
                           'prop_settings', 'csv_import_templates', 'user_custom_columns',
                           'setups', 'setup_images', 'trade_comments', 'trade_privacy',
                           'mentor_relationships', 'invite_codes', 'shared_trade_sheets',
                           'shared_setups', 'shared_studies', 'research_groups',
                           'research_studies', 'research_entries']
  loop
    execute format('alter table public.%I enable row level security', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
  end loop;

  -- The rows of one user.
  foreach t in array array['table_templates', 'template_columns', 'sheets', 'broker_connections',
                           'trades', 'trade_fills', 'trade_stats_data', 'trade_images',
                           'prop_settings', 'csv_import_templates', 'user_custom_columns',
                           'setups', 'setup_images', 'trade_privacy', 'research_groups',
                           'research_studies', 'research_entries']
  loop
    execute format('create policy owner_select on public.%I for select to authenticated
                      using (user_id = (select auth.uid()))', t);
    execute format('create policy owner_insert on public.%I for insert to authenticated
                      with check (user_id = (select auth.uid()))', t);
    execute format('create policy owner_update on public.%I for update to authenticated
                      using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))', t);
    execute format('create policy owner_delete on public.%I for delete to authenticated
                      using (user_id = (select auth.uid()))', t);
  end loop;
end $$;

-- A comment is its author's; whoever may read the commented trade may read it too.
create policy author_or_trade_reader_select on public.trade_comments for select to authenticated
  using (author_id = (select auth.uid())
         or exists (select 1 from public.trades t where t.id = trade_comments.trade_id));
create policy author_insert on public.trade_comments for insert to authenticated
  with check (author_id = (select auth.uid()));
create policy author_update on public.trade_comments for update to authenticated
  using (author_id = (select auth.uid())) with check (author_id = (select auth.uid()));
create policy author_delete on public.trade_comments for delete to authenticated
  using (author_id = (select auth.uid()));

-- A relationship belongs to both its parties.
create policy party_select on public.mentor_relationships for select to authenticated
  using ((select auth.uid()) in (mentor_id, student_id));
create policy party_insert on public.mentor_relationships for insert to authenticated
  with check ((select auth.uid()) in (mentor_id, student_id));
create policy party_update on public.mentor_relationships for update to authenticated
  using ((select auth.uid()) in (mentor_id, student_id))
  with check ((select auth.uid()) in (mentor_id, student_id));
create policy party_delete on public.mentor_relationships for delete to authenticated
  using ((select auth.uid()) in (mentor_id, student_id));

create policy mentor_select on public.invite_codes for select to authenticated
  using (mentor_id = (select auth.uid()));
create policy mentor_insert on public.invite_codes for insert to authenticated
  with check (mentor_id = (select auth.uid()));
create policy mentor_update on public.invite_codes for update to authenticated
  using (mentor_id = (select auth.uid())) with check (mentor_id = (select auth.uid()));
create policy mentor_delete on public.invite_codes for delete to authenticated
  using (mentor_id = (select auth.uid()));

-- The parties of a relationship read what is shared in it; only its student shares.
do $$
declare
  t text;
  party constant text := 'exists (select 1 from public.mentor_relationships r where r.id = connection_id
                            and (select auth.uid()) in (r.mentor_id, r.student_id))';
  student constant text := 'exists (select 1 from public.mentor_relationships r where r.id = connection_id
                              and r.student_id = (select auth.uid()))';
begin
  foreach t in array array['shared_trade_sheets', 'shared_setups', 'shared_studies']
  loop
    execute format('create policy party_select on public.%I for select to authenticated using (%s)', t, party);
    execute format('create policy student_insert on public.%I for insert to authenticated with check (%s)',
                   t, student);
    execute format('create policy student_update on public.%I for update to authenticated
                      using (%s) with check (%s)', t, student, student);
    execute format('create policy student_delete on public.%I for delete to authenticated using (%s)',
                   t, student);
  end loop;
end $$;

-- Only the mentor writes the mentor's notes: the student never receives them (see sync_pull),
-- so the student's copy of the row must not wipe them when it is pushed back.
create function public.keep_mentor_notes() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if (select auth.uid()) is distinct from new.mentor_id then
    if tg_op = 'INSERT' then
      new.mentor_notes := null;
    else
      new.mentor_notes := old.mentor_notes;
    end if;
  end if;
  return new;
end
$$;

create trigger keep_mentor_notes before insert or update on public.mentor_relationships
  for each row execute function public.keep_mentor_notes();
